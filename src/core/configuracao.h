#pragma once
// The configuration store: name=value lines, names matched without regard to
// case, first match wins, a missing name reads as empty.
#include "core/arquivos.h"

#include <QString>
#include <QStringList>
#include <cstdint>

class Operador;

// Lines are kept as bytes: a line the program does not set is saved back
// exactly as read, whatever its encoding; values are read as UTF-8.
class ArquivoConfig {
public:
    bool carrega(const QString& caminho);     // false when missing or unreadable
    bool salva(const QString& caminho) const; // whole file, CR LF, atomic
    QString valor(const QString& nome) const;
    void define(const QString& nome, const QString& valor);
    QStringList linhas() const;

private:
    int indice(const QString& nome) const;
    Arquivos::Linhas arquivo_;
};

// Settings held in memory for the whole run.
struct Configuracao {
    QString CaminhoBD;
    uint8_t IndicePorta = 0;
    // A port named in full (key Porta=: a device path or a network bus URL);
    // when set it stands for the position PSerial.
    QString PortaNomeada;
    uint8_t Config = 0;
    uint8_t IndiceBaud = 0;
    bool LogAberto = false;
};

// Speed list of ComComboBaud, in the platform's order.
const QStringList& listaVelocidades();

// Loads the configuration file, sets one key, saves it; E033 on failure.
// Returns false when the key could not be stored.
bool GravaConfig(Operador& ui, const QString& caminho, const QString& valor, const QString& nome);
