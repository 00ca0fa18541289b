#pragma once
// Storing decoded datalogger events into tbHorimetro, and the collection step
// that decodes one servo's bytes and stores them with one apply.
//
// A servo's rows are stored all together or not at all. With them, in the
// same transaction, goes what was stored (the servo, the number of bytes and
// their checksum, table tbColetaGravada): when the release is lost or the
// program stops before it, the next collection finds the same bytes at the
// start of the datalogger and skips them instead of storing them twice.
#include "collection/decodifica.h"
#include "database/tabela.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "collection/coleta.h"

// What every row of one servo's decoding carries besides its event.
struct CarimboServo {
    QString endereco;  // the servo's address in decimal
    QString nome;      // its servo-list line
    std::optional<qint64> contador;  // none: this collection's counter read failed
    QString dataTx, horaTx;  // the PC's date and time, regional texts
};

struct Gravacao {
    // Kinds whose rows could not be posted, each once, in the order they first failed.
    QList<TipoEvento> falhas;
    QString motivo;                // the first failure's text
    std::vector<IdLinha> linhas;   // the rows posted, in order
};

// The operator's message when a row of this kind cannot be written (E048..E051).
QString MensagemFalhaEvento(TipoEvento tipo);
inline const QString textoE047 =
    QStringLiteral("Verifique se o banco de dados esta no diretorio correto ou se esta aberto. E047");

// NomeServo and Endereco of the row being appended or edited.
void IdentificaServo(Tabela& t, const CarimboServo& c);
// Posts one row per event; a row that fails is dropped and the rest go on.
Gravacao GravaEventos(Tabela& t, const CarimboServo& c, const QList<EventoDatalogger>& eventos);
// Gives the servo's newest stored row the counter and the PC's date and time
// of `c`, and applies. False when that failed (E047); true also when the
// servo has no row. `gravado`: set when a row now holds the counter.
bool AtualizaContadorUltimo(Tabela& t, const CarimboServo& c, bool* gravado = nullptr);

// DataLin of the servo's newest stored row that has one; empty when none.
QString UltimaDataServo(const Tabela& t, const QString& endereco);

// Bytes at the start of this datalogger that an earlier collection stored
// without a confirmed release (0: none). Creates the bookkeeping table when
// missing; throws when the file cannot be read.
int BytesJaGravados(const Tabela& t, int endereco, const uint8_t* bytes, int n);
// The statement that records, with the rows, what this collection stored.
ComandoSql RegistraGravados(int endereco, const uint8_t* bytes, int n);
// After a confirmed release or erase the record is no longer needed.
void EsqueceGravados(const Tabela& t, int endereco);

struct Armazenamento {
    bool ok = true;
    QString motivo;      // why nothing was stored, for the log
    int jaGravados = 0;  // bytes skipped as stored by an earlier collection
};

// Decodes QtdBytesDatalogger bytes of AreaDatalogger for the current servo
// with that servo's own decoder state, stores the new events all together
// (rows carry no Contador when this collection's counter read failed),
// refreshes the counter row when `atualizaContador` (the box "Autaliza
// Contador") and no event came, and applies. When a row or the apply fails,
// none of this servo's rows stay stored or pending (other pending changes
// of the handle stay), the decoder state stays as it was, and the result
// says why.
Armazenamento DecodificaDatalogger(const ContextoColeta& ctx, bool atualizaContador);
