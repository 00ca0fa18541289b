#pragma once
// Storing decoded datalogger events into tbHorimetro, and the collection step
// that decodes one servo's bytes and stores them with one apply.
#include "collection/decodifica.h"
#include "collection/tabela.h"

#include <QList>
#include <QString>
#include <optional>

struct Aplicacao;

// What every row of one servo's decoding carries besides its event.
struct CarimboServo {
    QString endereco;  // the servo's address in decimal
    QString nome;      // its servo-list line
    qint64 contador = 0;
    QString dataTx, horaTx;  // the PC's date and time, regional texts
};

struct Gravacao {
    // Kinds whose rows could not be posted, each once, in the order they first failed.
    QList<TipoEvento> falhas;
    // The last row posted, if any: the servo's newest row.
    std::optional<IdLinha> ultima;
};

// The operator's message when a row of this kind cannot be written (E048..E051).
QString MensagemFalhaEvento(TipoEvento tipo);
inline const QString textoE047 =
    QStringLiteral("Verifique se o banco de dados esta no diretorio correto ou se esta aberto. E047");

// NomeServo and Endereco of the row being appended or edited.
void IdentificaServo(Tabela& t, const CarimboServo& c);
// Appends and posts one row; throws when the table refuses it (the row is dropped).
void GravaEvento(Tabela& t, const CarimboServo& c, const EventoDatalogger& e);
// Posts one row per event; a row that fails is dropped and the rest go on.
Gravacao GravaEventos(Tabela& t, const CarimboServo& c, const QList<EventoDatalogger>& eventos);
// Gives the servo's newest row (`ultima`, or else its last row in the table)
// the counter and the PC's date and time of `c`, and applies. False when
// that failed (E047); true also when the servo has no row.
bool AtualizaContadorUltimo(Tabela& t, const CarimboServo& c, const std::optional<IdLinha>& ultima);

// Decodes QtdBytesDatalogger bytes of AreaDatalogger for the current servo,
// stores the events, refreshes the counter row when `atualizaContador` (the
// box "Autaliza Contador") and this collection read the counter, and applies.
// A failed apply drops this servo's rows (its events stay in the servo),
// leaves the decoder state as it was, and is rethrown.
void DecodificaDatalogger(Aplicacao& app, bool atualizaContador);
