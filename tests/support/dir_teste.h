#pragma once
// A working directory for one test, with dados/ copied from the installed defaults.
#include <QString>
#include <QTemporaryDir>

class DirTeste {
public:
    DirTeste();  // copies build/share/dados into <tmp>/dados
    QString caminho() const { return dir_.path(); }
    QString dados(const QString& nome) const { return dir_.filePath("dados/" + nome); }
    void escreve(const QString& nomeDados, const QByteArray& conteudo) const;
    QByteArray le(const QString& nomeDados) const;

private:
    QTemporaryDir dir_;
};
