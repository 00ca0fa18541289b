/*
 * Implements the terminal operator and the two output streams. Control values live in a hash per
 * control keyed by property name, so routines read back through valor what they wrote through
 * define. Messages and refused questions become single lines on standard error, and a failed write
 * to standard output is kept in a file-scoped errno. When a status line Edit1 to Edit3 gets
 * non-blank text, the matching label is put in front and passed to aoEscreverLinha. Every callback
 * is checked before use, and calado stops the printing but not the callbacks.
 */
#include "cli/operador_terminal.h"

#include <cerrno>
#include <cstdio>

void Erro(const QString& linha) {
    std::fputs((linha + QLatin1Char('\n')).toUtf8().constData(), stderr);
    std::fflush(stderr);
}

namespace {
// First errno of a failed standard-output write, 0 while none; Saida and MarcaErroDaSaida share
// it.
int erroSaida = 0;
}

void Saida(const QString& linha) {
    // A full disk or a closed pipe is remembered: the command then fails
    // instead of passing a cut result for a whole one.
    const QByteArray b = (linha + QLatin1Char('\n')).toUtf8();
    // Cleared first so that a failure which sets no errno is recorded as EIO rather than as a
    // stale value.
    errno = 0;
    if (std::fwrite(b.constData(), 1, size_t(b.size()), stdout) != size_t(b.size()) || std::fflush(stdout) != 0)
        MarcaErroDaSaida(errno ? errno : EIO);
}

int ErroDaSaida() { return erroSaida; }

void MarcaErroDaSaida(int e) {
    // Only the first failure is kept; later ones never overwrite it.
    if (!erroSaida)
        erroSaida = e;
}

void OperadorTerminal::define(const QString& controle, const char* propriedade, const QVariant& valor) {
    valores_[controle][QByteArray(propriedade)] = valor;
    static const QStringList linhas = {QStringLiteral("Edit1"), QStringLiteral("Edit2"), QStringLiteral("Edit3")};
    // Only non-blank text on the three status lines is heard. The label's digit comes from the
    // control's last character, so Edit2 pairs with Label2, and an empty label leaves the text
    // alone.
    if (aoEscreverLinha && qstrcmp(propriedade, "text") == 0 && linhas.contains(controle) &&
        !valor.toString().trimmed().isEmpty()) {
        const QString rotulo = texto(QStringLiteral("Label") + controle.back()).trimmed();
        aoEscreverLinha(rotulo.isEmpty() ? valor.toString().trimmed()
                                         : rotulo + QLatin1Char(' ') + valor.toString().trimmed());
    }
}

QVariant OperadorTerminal::valor(const QString& controle, const char* propriedade) const {
    const auto c = valores_.constFind(controle);
    if (c == valores_.cend())
        return {};
    return c->value(QByteArray(propriedade));
}

void OperadorTerminal::mensagem(const QString& texto, const QString& titulo, Icone) {
    // The window's boxes break lines with CR LF; one message is one line here.
    QString t = texto;
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (!calado)
        Erro(titulo.isEmpty() ? t : titulo + QLatin1String(": ") + t);
    if (aoMostrar)
        aoMostrar(t);
}

Resposta OperadorTerminal::pergunta(const QString& texto, Botoes botoes, const QString&, Resposta, Icone) {
    // A confirmed Ok/Cancel question answers Ok; any other button set answers Sim.
    const bool ok = botoes == Botoes::OkCancelar;
    if (confirma)
        return ok ? Resposta::Ok : Resposta::Sim;
    // Refused: Ok/Cancel gives Cancelar, Sim/Nao gives Nao, and any other set gives Cancelar.
    // recusou tells the command that a question went unanswered.
    recusou = true;
    if (!calado)
        Erro(texto + QStringLiteral(" -- recusado: a linha de comando nao confirma perguntas."));
    return ok ? Resposta::Cancelar : (botoes == Botoes::SimNao ? Resposta::Nao : Resposta::Cancelar);
}

std::optional<QString> OperadorTerminal::entrada(const QString& titulo, const QString& prompt, const QString&) {
    // Input is always refused, whatever the prompt, and nullopt is returned.
    recusou = true;
    if (!calado)
        Erro(titulo + QLatin1String(": ") + prompt + QStringLiteral(" -- nao ha entrada pela linha de comando."));
    return std::nullopt;
}

void OperadorTerminal::progresso(int atual, int maximo) {
    if (aoProgredir)
        aoProgredir(atual, maximo);
}
