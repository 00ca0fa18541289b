"""An independent Modbus slave standing for one KV-4620 behind a gateway: unit 1 holds
a clock of 22/05/2024 14:30:45 (Wednesday) and a piece count of 1234.

Usage: servidor.py tcp|mbtcp PORT
"""
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartTcpServer
from pymodbus.transaction import ModbusRtuFramer, ModbusSocketFramer

framing, port = sys.argv[1], int(sys.argv[2])
registers = [0] * 64
registers[0:4] = [(45 << 8) | 30, (14 << 8) | 22, (5 << 8) | 4, (24 << 8) | 0]  # s m, h day, month weekday, year
registers[8:12] = [0, 1234, 0, 0]
unit = ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, registers), zero_mode=True)
StartTcpServer(context=ModbusServerContext(slaves={1: unit}, single=False), address=("127.0.0.1", port),
               framer=ModbusRtuFramer if framing == "tcp" else ModbusSocketFramer)
