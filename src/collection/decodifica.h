#pragma once
// Datalogger decoding: the servo's bytes in AreaDatalogger become tbHorimetro
// rows, one per event, written with one apply per servo.
//
// Each byte is one field of a record; bit 7 marks the record's last byte and
// its top three bits give the kind. Records of 3 bytes carry a time, of 4 a
// date (no row), of 7 both. HoraEvento, DataEvento and ContagemHoff carry
// over between records, servos and collections.
#include <QString>
#include <cstdint>

struct Aplicacao;

// Kind of event: bits 7..5 of a record's last byte.
enum class TipoEvento : uint8_t { Hoff = 0x80, HLinOff = 0xA0, Hon = 0xC0, HLinOn = 0xE0 };
// The tbHorimetro column that receives the event's time.
QString ColunaDe(TipoEvento tipo);

// Decodes QtdBytesDatalogger bytes of AreaDatalogger for the current servo,
// refreshes the counter row when ckbAtualizaContador is ticked, and applies.
// A failed apply drops this servo's rows (its events stay in the servo),
// restores the decoder texts and numbering, and is rethrown.
void DecodificaDatalogger(Aplicacao& app);
// A record of `tamanho` bytes ended with byte b: new time and/or date, and
// the row of its kind (none for a 4-byte date record).
void FechaRegistro(Aplicacao& app, int tamanho, uint8_t b);
// Appends and posts one row of this kind, stamped with the PC time taken at
// the start of the decoding; on failure shows E048..E051.
void GravaEvento(Aplicacao& app, TipoEvento tipo);
// NomeServo and Endereco of the row being written: the current servo.
void IdentificaServo(Aplicacao& app);
// Gives the newest row of the servo just collected this collection's
// counter and the PC's date and time, and applies. Only when this
// collection's LeContador read the counter; otherwise nothing. E047 on failure.
void AtualizaContadorUltimo(Aplicacao& app);
