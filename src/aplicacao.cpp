#include "aplicacao.h"

#include <QDir>

Aplicacao::Aplicacao(const QString& dir) : dirTrabalho(dir) { banco.defineDiretorio(dir); }
Aplicacao::~Aplicacao() = default;

QString Aplicacao::arquivo(const QString& nome) const {
    return QDir(dirTrabalho).filePath(QStringLiteral("dados/") + nome);
}
