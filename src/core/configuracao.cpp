/*
 * Keeps a key=value configuration file in memory as raw lines and edits it in place. carrega reads
 * the lines and keeps any byte order mark, indice finds a key, valor and define read or replace
 * one entry, and salva writes the whole file back atomically with CR LF line ends. GravaConfig
 * loads, changes and saves one key, and tells the operator when any step fails.
 */
#include "core/configuracao.h"

#include "core/arquivos.h"
#include "core/operador.h"

#include <QFile>

bool ArquivoConfig::carrega(const QString& caminho) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    arquivo_ = Arquivos::leLinhas(f.readAll());
    return true;
}

bool ArquivoConfig::salva(const QString& caminho) const {
    // The program never creates this file: a missing one is a failure.
    if (!QFile::exists(caminho))
        return false;
    return Arquivos::gravaAtomico(caminho, Arquivos::juntaLinhas(arquivo_));
}

// Keys match on the bytes before the first '=', ignoring case; lines without '=' are skipped and
// the first match wins.
int ArquivoConfig::indice(const QString& nome) const {
    const QByteArray n = nome.toUtf8();
    for (int i = 0; i < arquivo_.linhas.size(); ++i) {
        const qsizetype eq = arquivo_.linhas[i].indexOf('=');
        if (eq >= 0 && QByteArrayView(arquivo_.linhas[i]).first(eq).compare(n, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString ArquivoConfig::valor(const QString& nome) const {
    const int i = indice(nome);
    if (i < 0)
        return {};
    // The value is everything after the first '=', so it may itself contain '='; a missing key
    // gives an empty string.
    return Arquivos::textoDaLinha(arquivo_.linhas[i].mid(arquivo_.linhas[i].indexOf('=') + 1));
}

void ArquivoConfig::define(const QString& nome, const QString& valor) {
    // The whole line is rewritten with the caller's spelling of the key, and a new key is appended
    // at the end.
    const QByteArray linha = (nome + '=' + valor).toUtf8();
    const int i = indice(nome);
    if (i < 0)
        arquivo_.linhas << linha;
    else
        arquivo_.linhas[i] = linha;
}

QStringList ArquivoConfig::linhas() const {
    QStringList l;
    for (const QByteArray& b : arquivo_.linhas)
        l << Arquivos::textoDaLinha(b);
    return l;
}

const QStringList& listaVelocidades() {
    static const QStringList v = {"Custom", "110",   "300",   "600",   "1200",   "2400",
                                  "4800",   "9600",  "14400", "19200", "38400",  "56000",
                                  "57600",  "115200", "128000", "256000"};
    return v;
}

bool GravaConfig(Operador& ui, const QString& caminho, const QString& valor, const QString& nome) {
    ArquivoConfig cfg;
    if (cfg.carrega(caminho)) {
        cfg.define(nome, valor);
        if (cfg.salva(caminho))
            return true;
    }
    ui.mensagem(QStringLiteral(
        "Arquivo nao se encontra no diretorio /dados ou esta em uso por outro protrama. E033"));
    return false;
}
