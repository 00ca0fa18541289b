/*
 * Implements the recording operator. Every control name is checked against the window's set.
 * Properties sit in one hash keyed "control.property", while items and colours have per-control
 * hashes. Each dialog is appended to dialogos and answered by popping the front of its script
 * queue. The free helpers cut a database failure message down to the step's own text.
 */
#include "gravador.h"

#include <gtest/gtest.h>

OperadorGravador::OperadorGravador(ListaControles controles) {
    for (const char* nome : controles)
        controles_.insert(QString::fromLatin1(nome));
}

// An unknown name only adds a nonfatal gtest failure, and the name is still returned, so the
// caller goes on storing under it.
const QString& OperadorGravador::confere(const QString& c) const {
    if (!controles_.contains(c))
        ADD_FAILURE() << "the window has no control named \"" << c.toStdString() << '"';
    return c;
}

// Example: control "edit1" and property "text" give the key "edit1.text".
static QString chave(const QString& c, const char* p) { return c + '.' + QString::fromLatin1(p); }

void OperadorGravador::define(const QString& c, const char* p, const QVariant& v) {
    props_[chave(confere(c), p)] = v;
    historico << chave(c, p) + '=' + v.toString();
}

QVariant OperadorGravador::valor(const QString& c, const char* p) const {
    return props_.value(chave(confere(c), p));
}

void OperadorGravador::defineCor(const QString& c, const QColor& cor) { cores[confere(c)] = cor; }
void OperadorGravador::defineCorTexto(const QString& c, const QColor& cor) { coresTexto[confere(c)] = cor; }

// Setting items resets currentIndex to -1, so valor(c, "currentIndex") reads -1 until something
// defines it; this reset is not written to historico.
void OperadorGravador::defineItens(const QString& c, const QStringList& itens) {
    itens_[confere(c)] = itens;
    props_[chave(c, "currentIndex")] = -1;
}

QStringList OperadorGravador::itens(const QString& c) const { return itens_.value(confere(c)); }

void OperadorGravador::mensagem(const QString& texto, const QString& titulo, Icone icone) {
    dialogos.append({Dialogo::Mensagem, texto, titulo, Botoes::OkCancelar, icone});
}

Resposta OperadorGravador::pergunta(const QString& texto, Botoes botoes, const QString& titulo,
                                    Resposta, Icone icone) {
    dialogos.append({Dialogo::Pergunta, texto, titulo, botoes, icone});
    // With the script empty, a SimNao box gets Nao and any other button set gets Cancelar; the
    // default answer passed in is never used.
    if (respostas.empty())
        return botoes == Botoes::SimNao ? Resposta::Nao : Resposta::Cancelar;
    Resposta r = respostas.front();
    respostas.pop_front();
    return r;
}

std::optional<QString> OperadorGravador::entrada(const QString& titulo, const QString& prompt,
                                                 const QString&) {
    dialogos.append({Dialogo::Entrada, prompt, titulo});
    if (entradas.empty())
        return std::nullopt;
    // A queued nullopt is a cancelled input and is popped like any answer, so the entries after it
    // stay in step.
    const bool cancelada = !entradas.front().has_value();
    const QString texto = entradas.front().value_or(QString());
    entradas.pop_front();
    if (cancelada)
        return std::nullopt;
    return texto;
}

std::optional<ArquivoEscolhido> OperadorGravador::arquivoParaGravar(const QString& titulo, const QString& inicial,
                                                                    const QStringList& filtros) {
    dialogos.append({Dialogo::Arquivo, inicial, titulo});
    filtrosOferecidos = filtros;
    if (arquivos.empty())
        return std::nullopt;
    const bool cancelado = !arquivos.front().has_value();
    const ArquivoEscolhido a = arquivos.front().value_or(ArquivoEscolhido{});
    arquivos.pop_front();
    if (cancelado)
        return std::nullopt;
    return a;
}

bool OperadorGravador::atualizaTelaAteCancelar(const QString& controle) {
    confere(controle);
    // Counts every call and is true only on the call whose count equals cancelaNaAtualizacao; the
    // first call already makes the count 1, so 0 never matches.
    return ++atualizacoes == cancelaNaAtualizacao;
}

QStringList OperadorGravador::mensagens() const {
    QStringList out;
    for (const Dialogo& d : dialogos)
        out << d.texto;
    return out;
}

void OperadorGravador::progresso(int atual, int maximo) {
    progressoAtual = atual;
    progressoMaximo = maximo;
    historico << QStringLiteral("progresso=%1/%2").arg(atual).arg(maximo);
}

// Example: "Banco de dados X\r\nstep text\r\n(cause)" splits into three parts and gives "step
// text". Two lines, or a third line not starting with "(", come back whole.
QString textoDoPasso(const QString& mensagem) {
    const QStringList l = mensagem.split(QStringLiteral("\r\n"));
    if (l.size() == 3 && (l[0].startsWith(QStringLiteral("Banco de dados ")) ||
                          l[0].startsWith(QStringLiteral("Falha no banco de dados "))) &&
        l[2].startsWith('('))
        return l[1];
    return mensagem;
}

QStringList textosDosPassos(const QStringList& mensagens) {
    QStringList r;
    for (const QString& m : mensagens)
        r << textoDoPasso(m);
    return r;
}

QStringList OperadorGravador::avisos() const {
    QStringList r;
    for (const Dialogo& d : dialogos)
        if (d.tipo == Dialogo::Mensagem)
            r << d.texto;
    return r;
}
