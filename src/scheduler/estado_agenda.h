#pragma once
// State of the shift and period schedule, living for the whole run.
#include <QColor>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class Operador;

struct EstadoAgenda {
    // Slots 1..4 are the shifts T1..T4, slot 5 the period P1; index 0 is unused.
    static constexpr int QtdSlots = 5;
    static constexpr int SlotPeriodo = 5;

    std::array<QString, QtdSlots + 1> SelecaoTurno;                 // "3,5,12,"
    std::array<std::vector<uint8_t>, QtdSlots + 1> EnderecosTurno;  // read from SelecaoTurno
    uint8_t BitsReset = 0;  // kept only to be written back

    // Timer1: the window follows `Timer1Ativo` through `aoMudarTimer1`.
    bool Timer1Ativo = false;
    std::function<void(bool)> aoMudarTimer1;

    QColor corShape1;
    // Second of the last handled tick: the next tick fires what fell due after it.
    QDateTime ultimoTique;
    // Due moment each slot last fired for: a slot never fires twice for it.
    std::array<QDateTime, QtdSlots + 1> disparado;
    bool emTique = false;
    // Ticks skipped while the bus was busy, since the first of them (logged
    // together when the bus is free again).
    int tiquesAdiados = 0;
    QDateTime adiadoDesde;
    // Due moment of a slot whose collection found the port held by another
    // program: collected as soon as the port is free (invalid: none).
    std::array<QDateTime, QtdSlots + 1> pendente;
    // A bus behind a network gateway that could not be reached: the pending
    // slot is tried again from this moment, not every second.
    std::array<QDateTime, QtdSlots + 1> tentaDeNovo;
    // What the window shows per slot: its last scheduled collection.
    std::array<QString, QtdSlots + 1> ultimaColeta;

    // The scheduler window's controls and dialogs.
    Operador* janela = nullptr;
    Operador& ui() { return *janela; }
};
