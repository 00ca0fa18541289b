#pragma once
// Bytes due on the line at given times, kept in time order: a slower servo's
// reply still to come mixes with a quicker one's, as two talkers on the wire.
#include <QByteArray>
#include <algorithm>
#include <deque>
#include <iterator>

class SaidaAgendada {
public:
    struct Pedaco {
        double ms;         // when it is due, ms of the server's clock
        QByteArray bytes;  // goes out whole
    };
    // Adds pieces (in time order among themselves) to those waiting.
    void agenda(const std::deque<Pedaco>& novos) {
        std::deque<Pedaco> todos;
        std::merge(fila_.begin(), fila_.end(), novos.begin(), novos.end(), std::back_inserter(todos),
                   [](const Pedaco& a, const Pedaco& b) { return a.ms < b.ms; });
        fila_.swap(todos);
    }
    // Takes what is due by `agoraMs`.
    QByteArray devidos(double agoraMs) {
        QByteArray r;
        while (!fila_.empty() && fila_.front().ms <= agoraMs) {
            r += fila_.front().bytes;
            fila_.pop_front();
        }
        return r;
    }
    bool vazia() const { return fila_.empty(); }
    double proxima() const { return fila_.front().ms; }
    void limpa() { fila_.clear(); }

private:
    std::deque<Pedaco> fila_;
};
