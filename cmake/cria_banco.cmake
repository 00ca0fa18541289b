# Builds the installed database from the schema: the tables, and one Geral row
# per line of the installed machine list (line index = address). The lines are
# split by SQLite itself, so any text in a name is stored as it stands.
file(REMOVE ${OUT} ${OUT}.tmp)
file(READ ${SCHEMA} sql)
string(REPLACE "'" "''" lista "${MAKINA}")
string(APPEND sql "
WITH RECURSIVE linhas(i, nome, resto) AS (
  SELECT -1, NULL,
         replace(replace(CAST(readfile('${lista}') AS TEXT), char(13) || char(10), char(10)),
                 char(13), char(10))
  UNION ALL
  SELECT i + 1, substr(resto, 1, instr(resto || char(10), char(10)) - 1),
         substr(resto, instr(resto || char(10), char(10)) + 1)
  FROM linhas WHERE resto <> ''
)
INSERT INTO Geral (Endereco, NomeServo) SELECT i, nome FROM linhas WHERE i >= 0;
")
file(WRITE ${OUT}.sql "${sql}")
execute_process(COMMAND sqlite3 -bail ${OUT}.tmp INPUT_FILE ${OUT}.sql RESULT_VARIABLE rc)
file(REMOVE ${OUT}.sql)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUT}.tmp)
  message(FATAL_ERROR "sqlite3 failed making ${OUT}")
endif()
file(RENAME ${OUT}.tmp ${OUT})
