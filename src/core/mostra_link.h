#pragma once
// The edge between the link and the window: the link returns what happened,
// this shows it as the operator has always seen it (same boxes, same status
// lines, same order). Every routine that runs a request goes through here.
#include "link/transacao.h"

#include <QString>

class Operador;

// Shows an outcome: each error report (the "Info" lines, or E031 when its line
// could not be written), the no-reply lines, the port message. A port failure
// without a message of its own is an error of the whole command: ErroPorta.
Resultado Mostra(Operador& ui, const Desfecho& d);
void Mostra(Operador& ui, const RelatoLog& r);

// The common no-reply lines: Edit2 := texto, Label2 := "Servo disse",
// Label1 := "Qtd Bytes Rx =", Edit1 := the byte count.
void MostraSemResposta(Operador& ui, const QString& texto, int qtdBytesRx);

struct ContextoBarramento;
// The shared device reads (link/leituras) with their outcome shown: the
// no-reply lines, the port message, and for the hour meter its status lines.
// True when a reading was taken.
bool LeContador(const ContextoBarramento& ctx);
bool LeHorimetro(const ContextoBarramento& ctx);
// An hour-meter read's outcome shown (its status lines when good).
Resultado MostraHorimetro(const ContextoBarramento& ctx, const Desfecho& d);

inline const QString textoE031 = QStringLiteral(
    "Verifique se o diretorio /dados ou o arquivo KV_4620Log.txt esta no local correto ou arquivo aberto. E031");
