#pragma once
// Datalogger decoding: a servo's bytes become events, one per record that
// carries a kind. Pure: it touches no table, no control and no file.
//
// Each byte is one field of a record; bit 7 marks the record's last byte and
// its top three bits give the kind. Records of 3 bytes carry a time, of 4 a
// date (no event), of 7 both; the time and date texts carry over to the
// records that follow, and so does the numbering of the Hoff events.
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

// Kind of event: bits 7..5 of a record's last byte.
enum class TipoEvento : uint8_t { Hoff = 0x80, HLinOff = 0xA0, Hon = 0xC0, HLinOn = 0xE0 };
// The tbHorimetro column that receives the event's time.
QString ColunaDe(TipoEvento tipo);

// What one decoding hands to the next: the fields of positions 1..7 (each
// a value 0..63, written as two digits), the current time and date texts,
// and the number of the last Hoff event.
struct EstadoDecodificador {
    std::array<uint8_t, 7> CamposRegistro{};
    QString HoraEvento;
    QString DataEvento;
    int ContagemHoff = 0;
};

struct EventoDatalogger {
    TipoEvento tipo = TipoEvento::Hon;
    QString hora;     // HH:MM:SS
    QString data;     // DD/MM/20YY, empty when no date was ever decoded
    int contHor = 0;  // Hoff only: its number in the series
    int fim = 0;      // bytes from the start of the datalogger to the end of its record
};

struct Decodificacao {
    QList<EventoDatalogger> eventos;
    // Runs longer than seven bytes without an end mark, dropped up to and
    // including the next end mark: their lengths, in order.
    QList<int> descartes;
};

// Decodes n bytes from the start of a datalogger. A record never continues
// into another decoding: unfinished bytes at the end make no event.
Decodificacao DecodificaBytes(const uint8_t* bytes, int n, EstadoDecodificador& estado);
// A record of `tamanho` bytes (its fields already in CamposRegistro) ended
// with byte b: new time and/or date, and its event (none for a date record).
std::optional<EventoDatalogger> FechaRegistro(EstadoDecodificador& estado, int tamanho, uint8_t b);
