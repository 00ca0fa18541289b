#pragma once
// The scheduler on the fake bus and the virtual clock: a second recorder
// stands for the scheduler window.
#include "barramento_falso.h"
#include "scheduler/agenda.h"
#include "scheduler/controles_fcolaut.h"

#include <QStringList>
#include <ostream>

inline const QDate DiaTeste(2024, 5, 22);

// No piece or event is made while a test runs: counters stay as set.
inline sim::OpcoesModelo Parado() {
    sim::OpcoesModelo o = OpcoesTeste();
    o.aceleracao = 0;
    return o;
}

struct Agendador {
    BancadaFalsa b;
    OperadorGravador janela{controles::FColAut::todos};
    Aplicacao& app = b.app;

    explicit Agendador(const sim::OpcoesModelo& o = Parado()) : b(o) {
        app.agenda.janela = &janela;
        app.banco.SqlDset1.abre();
        janela.escreve("Edit6", "00:00:00");
        janela.escreve("Edit7", "");
    }
    void em(const QTime& t, const QDate& dia = DiaTeste) { b.relogio->define(QDateTime(dia, t)); }
    // A tick of Timer1 at this moment.
    void tique(const QTime& t, const QDate& dia = DiaTeste) {
        em(t, dia);
        Timer1Timer(app);
    }
    // Slot n with its servos, time and box ticked.
    void turno(int n, const QString& selecao, const QString& horario) {
        app.agenda.SelecaoTurno[size_t(n)] = selecao;
        janela.escreve(Agenda::campoHorario(n), horario);
        janela.marca(Agenda::caixa(n), true);
    }
    // Servos asked for their datalogger byte count since frame `desde`, in order.
    QList<int> coletados(int desde = 0) const {
        QList<int> r;
        for (int i = desde; i < b.bus->escritos.size(); ++i) {
            const QByteArray& q = b.bus->escritos[i];
            if (q.size() == 8 && q[1] == 3 && q[2] == 0 && q[3] == 4)
                r << uint8_t(q[0]);
        }
        return r;
    }
};

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
