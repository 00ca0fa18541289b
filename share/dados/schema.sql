-- Tables of the installed database KV4620.sqlite, made by the build. The
-- program never creates a file, table or column; it only reads and writes rows.
-- Keys are INTEGER PRIMARY KEY: rows come back in key order, and a new row
-- without a key gets one more than the highest key in the table.

-- Collected datalogger events, one row per event.
CREATE TABLE tbHorimetro (
    id        INTEGER PRIMARY KEY,
    Endereco  TEXT,      -- address as decimal text, compared as text
    NomeServo TEXT,
    Contador  INTEGER,   -- 0 .. 4294967295
    DATATX    TEXT,      -- PC date when written, dd/MM/yyyy
    HORATX    TEXT,      -- PC time when written, HH:mm:ss
    DataLin   TEXT,      -- event date DD/MM/20YY, or empty
    Hon       TEXT,      -- exactly one of the four times is set
    Hoff      TEXT,
    HLinOn    TEXT,
    HLinOff   TEXT,
    ContHor   INTEGER
);

-- One row per servo of the list.
CREATE TABLE Geral (
    Endereco  INTEGER PRIMARY KEY,
    NomeServo TEXT,
    ParcReset DATETIME
);

-- Maintenance plan: servos, items, overdue items.
CREATE TABLE Manutencao (
    Endereco  INTEGER PRIMARY KEY,
    NomeServo TEXT,
    TotOn     REAL,
    TotOff    REAL,
    TotLin    REAL,
    PrevOn    REAL,
    PrevOff   REAL,
    PrevLin   REAL
);

CREATE TABLE ManTempo (
    id         INTEGER PRIMARY KEY,
    Endereco   INTEGER,
    Manutencao TEXT,
    Periodo    REAL,
    TempoIni   REAL,
    TempoRes   REAL
);
CREATE INDEX ManTempo_Endereco ON ManTempo (Endereco);

CREATE TABLE ManSinal (
    ID         INTEGER PRIMARY KEY,
    Endereco   INTEGER,
    NomeServo  TEXT,
    Manutencao TEXT,
    Periodo    REAL,
    TempoRes   REAL
);

-- Failure checks, one row per servo per check; the failures window picks
-- columns by position, so this order is fixed.
CREATE TABLE tbFalhas (
    id           INTEGER PRIMARY KEY,
    Endereco     INTEGER,
    NomeServo    TEXT,
    Data_Tx      DATE,
    Hora_Tx      TIME,
    Estado_Servo TEXT,
    Motivo_Falha VARCHAR(255)
);
