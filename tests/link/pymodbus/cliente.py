"""An independent Modbus master: reads holding registers of one unit and prints them.

Usage: cliente.py tcp|mbtcp HOST PORT UNIT REGISTER COUNT
tcp: RTU frames over TCP (a serial device server); mbtcp: Modbus TCP.
"""
import sys

from pymodbus.client import ModbusTcpClient
from pymodbus.transaction import ModbusRtuFramer, ModbusSocketFramer

framing, host, port, unit, register, count = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:7])
client = ModbusTcpClient(host, port=port, framer=ModbusRtuFramer if framing == "tcp" else ModbusSocketFramer,
                         timeout=3, retries=1)
if not client.connect():
    sys.exit("no connection")
reply = client.read_holding_registers(register, count, slave=unit)
client.close()
if reply.isError():
    sys.exit(str(reply))
print(" ".join(str(r) for r in reply.registers))
