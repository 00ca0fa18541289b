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
    Resultado toca(const QString& arquivo) override {
        eventos << "toca " + arquivo;
        tocando = resultado == Resultado::Tocando;
        return resultado;
    }
    void para() override {
        eventos << QStringLiteral("para");
        tocando = false;
    }
    Resultado resultado = Resultado::Tocando;  // what toca() answers
    bool tocando = false;
    QStringList eventos;
};

// Notices as the operator sees them: each stays open until fecha().
class QuadroGravador : public QuadroAvisos {
public:
    void mostra(const QString& texto, std::function<void()> aoFechar) override {
        abertos.push_back({texto, std::move(aoFechar)});
        textos << texto;
    }
    // The operator closes the oldest notice still open.
    void fecha() {
        auto f = std::move(abertos.front().second);
        abertos.erase(abertos.begin());
        if (f)
            f();
    }
    std::vector<std::pair<QString, std::function<void()>>> abertos;
    QStringList textos;  // every notice shown, in order
};

struct BancadaFalhas : BancadaFalsa {
    explicit BancadaFalhas(const sim::OpcoesModelo& o = OpcoesTeste()) : BancadaFalsa(o) {
        auto s = std::make_unique<SomGravador>();
        som = s.get();
        app.falhas.som = std::move(s);
        auto q = std::make_unique<QuadroGravador>();
        avisos = q.get();
        app.falhas.avisos = std::move(q);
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
    // A failure as a check reads it.
    static FalhaLida lida(int endereco, const QString& nome, const QString& estado,
                          const QDateTime& quando = QDateTime(QDate(2024, 5, 22), QTime(14, 30, 45))) {
        return {endereco, nome, estado, quando};
    }
    SomGravador* som;
    QuadroGravador* avisos;
};
