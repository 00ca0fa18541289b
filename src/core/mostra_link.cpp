/*
 * Turns the outcome of a bus operation into screen output. For a Desfecho, the log reports are
 * shown first, then the servo's unanswered text, then any message. Only after that is a general
 * error thrown, as ErroPorta for a port failure and ErroGeral otherwise, so everything is on
 * screen before the exception. LeContador and LeHorimetro run a read, show it, and return true
 * only when the result is Bom.
 */
#include "core/mostra_link.h"

#include "core/operador.h"
#include "link/contexto.h"

// When the report could not be written to the log, only the textoE031 message is shown. Otherwise
// two info lines point the operator to the log file.
void Mostra(Operador& ui, const RelatoLog& r) {
    if (!r.gravado) {
        ui.mensagem(textoE031);
        return;
    }
    ui.linha(1, QStringLiteral("Info"), QStringLiteral("Algum servo selecionado gerou erro"));
    ui.linha(2, QStringLiteral("Info"), QStringLiteral("Verifique o erro ocorrido no arquivo de log"));
}

// The Resultado is returned only when erroGeral is empty; any general error becomes an exception
// instead.
Resultado Mostra(Operador& ui, const Desfecho& d) {
    for (const RelatoLog& r : d.relatos)
        Mostra(ui, r);
    if (!d.semResposta.isEmpty())
        MostraSemResposta(ui, d.semResposta, d.qtdBytesRx);
    if (!d.mensagem.isEmpty())
        ui.mensagem(d.mensagem);
    if (!d.erroGeral.isEmpty()) {
        if (d.resultado == Resultado::FalhaPorta)
            throw ErroPorta(d.erroGeral);
        throw ErroGeral(d.erroGeral);
    }
    return d.resultado;
}

void MostraSemResposta(Operador& ui, const QString& texto, int qtdBytesRx) {
    ui.escreve(QStringLiteral("Edit2"), texto);
    ui.escreve(QStringLiteral("Label2"), QStringLiteral("Servo disse"));
    ui.escreve(QStringLiteral("Label1"), QStringLiteral("Qtd Bytes Rx ="));
    ui.escreve(QStringLiteral("Edit1"), QString::number(qtdBytesRx));
}

bool LeContador(const ContextoBarramento& ctx) { return Mostra(ctx.ui(), leContador(ctx)) == Resultado::Bom; }

Resultado MostraHorimetro(const ContextoBarramento& ctx, const Desfecho& d) {
    const Resultado r = Mostra(ctx.ui(), d);
    if (r == Resultado::Bom) {
        Operador& ui = ctx.ui();
        ui.linha(2, QStringLiteral("Servo disse"), QStringLiteral("Horimetro"));
        ui.linha(1, QStringLiteral("Qtd Bytes Rx ="), QString::number(ctx.link.QtdBytesRx));
    }
    return r;
}

bool LeHorimetro(const ContextoBarramento& ctx) { return MostraHorimetro(ctx, leHorimetro(ctx)) == Resultado::Bom; }
