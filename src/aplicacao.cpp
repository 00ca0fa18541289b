#include "aplicacao.h"

#include <QDir>

Aplicacao::Aplicacao(const QString& dir) : dirTrabalho(dir) { banco.defineDiretorio(dir); }
Aplicacao::~Aplicacao() = default;

QString Aplicacao::arquivo(const QString& nome) const {
    return QDir(dirTrabalho).filePath(QStringLiteral("dados/") + nome);
}

Barramento BarramentoDe(Aplicacao& app) {
    return {*app.porta, *app.relogio, app.link,
            EscritorLog{app.arquivo(Aplicacao::ArquivoLog), [&lista = app.lista](int a) { return lista.nome(a); }}};
}
