#pragma once
// A port that records its settings and frames, with scripted replies, and a
// virtual clock. For tests of routines that only configure or write the port.
#include "link/porta.h"
#include "link/relogio.h"

#include <QList>

// The line settings every test port keeps, with the defaults of a new port.
class PortaComAjustes : public PortaSerial {
public:
    void defineNome(const QString& n) override { nome_ = n; }
    QString nome() const override { return nome_; }
    void defineVelocidade(qint32 b) override { baud_ = b; }
    qint32 velocidade() const override { return baud_; }
    void defineParidade(Paridade p, int s) override { par_ = p; stop_ = s; }
    Paridade paridade() const override { return par_; }
    int bitsParada() const override { return stop_; }

protected:
    QString nome_ = "COM1";
    qint32 baud_ = 9600;
    Paridade par_ = Paridade::Nenhuma;
    int stop_ = 2;
};

class PortaGravadora : public PortaComAjustes {
public:
    bool abre() override { if (falhaAbrir) return false; aberta_ = true; return true; }
    void fecha() override { aberta_ = false; }
    bool aberta() const override { return aberta_; }
    bool descarta() override { pendente.clear(); return true; }
    bool escreve(const QByteArray& d) override { escritos << d; return true; }
    qint64 bytesEsperando() override { return pendente.size(); }
    QByteArray le(qint64 n) override { QByteArray r = pendente.left(n); pendente.remove(0, n); return r; }
    QByteArray espia(qint64 n) override { return pendente.left(n); }

    bool falhaAbrir = false;
    QByteArray pendente;
    QList<QByteArray> escritos;

private:
    bool aberta_ = false;
};

class RelogioVirtual : public Relogio {
public:
    void espera(int ms) override { agora_ = agora_.addMSecs(ms); esperado += ms; }
    QDateTime agora() const override { return agora_; }
    void define(const QDateTime& t) { agora_ = t; }
    qint64 esperado = 0;

private:
    QDateTime agora_ = QDateTime(QDate(2024, 5, 22), QTime(14, 30, 45));
};
