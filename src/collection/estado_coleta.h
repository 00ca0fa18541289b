#pragma once
// State of the collection run and the datalogger decoder, living for the whole run.
#include "collection/tabela.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

struct EstadoColeta {
    // Room for the largest byte count a servo can report (65535), rounded up
    // to whole registers: every block the count asks for is stored.
    static constexpr int TamanhoArea = 65536;

    // Receive area: the servo's bytes from register 50 on, high byte first.
    // Only the part a collection writes is renewed.
    std::vector<uint8_t> AreaDatalogger = std::vector<uint8_t>(TamanhoArea, 0);
    int QtdBytesDatalogger = 0;  // 0..65535, from register 4

    int PosicaoRecepcao = 0;     // offset of the next data block in the area
    uint8_t RegistrosBloco = 0;  // registers asked for in the current block
    int UltimoServoLido = 0;     // address of the last byte-count request

    // Decoder: field texts of positions 1..7, the current time and date
    // texts, and the numbering of the Hoff rows. All persist between
    // records, servos and collections.
    std::array<QString, 7> CamposRegistro;
    QString HoraEvento;
    QString DataEvento;
    int ContagemHoff = 0;
    // The PC's date and time stamped on the rows of one decoding: they are
    // written in the same moment, and reading the clock per row is costly.
    QString DataTx, HoraTx;
    // Identity texts of the servo being decoded.
    QString EnderecoTexto, NomeServo;

    // This collection's LeContador read the servo's counter: only then does
    // the counter refresh touch the servo's newest row.
    bool ContadorLido = false;
    // Kinds whose row failure was already shown in this decoding: a closed
    // table would otherwise raise one box per event.
    uint8_t FalhasMostradas = 0;
    // The last row this decoding posted, if any: the servo's newest row.
    std::optional<IdLinha> UltimaLinhaServo;
    // Servos of the last run whose rows and counter were stored, in order.
    std::vector<uint8_t> ServosColetados;
};
