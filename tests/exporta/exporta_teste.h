#pragma once
// A test copy of the installed database with its handles open, a folder for
// the exported files, and reading them back.
#include "database/banco.h"
#include "dir_teste.h"
#include "leitura.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>
#include <initializer_list>
#include <ostream>

struct BancadaExporta {
    DirTeste dir;
    Banco banco;
    QTemporaryDir pasta;

    BancadaExporta() {
        banco.defineDiretorio(dir.caminho());
        banco.SqlDset1.abre();
    }
    Tabela& horimetro() { return banco.SqlDset1; }
    QString arquivo(const QString& nome) const { return pasta.filePath(nome); }
    QByteArray le(const QString& nome) const {
        QFile f(arquivo(nome));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList conteudo() const {
        return QDir(pasta.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Rows through a handle of their own, by column (`aplica` false leaves
    // them posted on `t`).
    static void linhas(Tabela& t, std::initializer_list<QVariantMap> ls, bool aplica = true) {
        for (const QVariantMap& l : ls) {
            t.adiciona();
            for (auto it = l.cbegin(); it != l.cend(); ++it)
                t.define(it.key(), it.value());
            t.posta();
        }
        if (aplica)
            t.aplica();
    }
    void linhas(const QString& tabela, std::initializer_list<QVariantMap> ls) {
        Tabela t(tabela, QString(), false);
        t.defineArquivo(banco.dsetGeral.caminhoArquivo());
        t.abre();
        linhas(t, ls);
    }
};

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
