#pragma once
// Database failures told to the operator: which file, what failed (locked
// by another program, read-only, disk full, ...), the step's own coded text,
// and SQLite's text last, for the log.
#include <QString>
#include <exception>

enum class CausaBanco { Nenhuma, Bloqueado, SomenteLeitura, DiscoCheio, NaoAbre, Danificado, Outra };

// The cause behind an SQLite result code (primary or extended).
CausaBanco causaBanco(int codigoSqlite);

// "Banco de dados <arquivo> bloqueado por outro programa." and so on; empty
// when `e` is no database failure.
QString DescreveFalhaBanco(const std::exception& e);

// The message of a failed database step: the description above, the step's
// own text with its code, then SQLite's text. A failure that is not the
// database's keeps the step's text alone.
QString MensagemBanco(const QString& textoPasso, const std::exception& e);

// One line for the log and the status lines: the description above with
// SQLite's text, or the failure's own text when it is not the database's.
QString MotivoBanco(const std::exception& e);
