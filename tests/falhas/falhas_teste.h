#pragma once
// Fixtures of the failure tests: the program on the fake bus with dsetFalhas
// open, rows of tbFalhas, and a sound that records what it was asked.
#include "barramento_falso.h"
#include "failures/estado_falhas.h"
#include "failures/falhas.h"

#include <QDateTime>
#include <QStringList>

class SomGravador : public Som {
public:
    bool toca(const QString& arquivo) override {
        eventos << "toca " + arquivo;
        tocando = true;
        return existe;
    }
    void para() override {
        eventos << QStringLiteral("para");
        tocando = false;
    }
    bool existe = true;  // what toca() answers
    bool tocando = false;
    QStringList eventos;
};

struct BancadaFalhas : BancadaFalsa {
    explicit BancadaFalhas(const sim::OpcoesModelo& o = OpcoesTeste()) : BancadaFalsa(o) {
        auto s = std::make_unique<SomGravador>();
        som = s.get();
        app.falhas.som = std::move(s);
        AbreFalhas(app);
    }
    Tabela& falhas() { return app.banco.dsetFalhas; }

    // Appends a row as a check would have written it.
    void linha(int endereco, const QString& nome, const QVariant& estado,
               const QDateTime& quando = QDateTime(QDate(2024, 5, 22), QTime(14, 30, 45))) {
        Tabela& t = falhas();
        t.adiciona();
        t.define("Endereco", endereco);
        t.define("NomeServo", nome);
        t.define("Data_Tx", quando.date());
        t.define("Hora_Tx", quando.time());
        t.define("Estado_Servo", estado);
        t.posta();
        t.aplica();
    }
    // Column of every row, as text, from the first.
    QStringList coluna(const QString& nome) {
        QStringList out;
        Tabela& t = falhas();
        for (t.primeiro(); !t.fim(); t.proximo())
            out << t.texto(nome);
        return out;
    }
    SomGravador* som;
};
