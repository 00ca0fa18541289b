// The configuration file and the machine list as people edit them by hand:
// reading then writing keeps every line the program did not change byte for
// byte (and the byte order mark), and the key it changed reads back.
#include "comum.h"
#include "core/arquivos.h"
#include "core/configuracao.h"
#include "core/lista_servos.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {
QString arquivo(const char* nome) {
    static const QString dir = [] {
        const QString d = QDir::tempPath() + QStringLiteral("/kv4620-fuzz-%1").arg(QCoreApplication::applicationPid());
        QDir().mkpath(d);
        return d;
    }();
    return dir + QLatin1Char('/') + QLatin1String(nome);
}

void grava(const QString& caminho, const QByteArray& b) {
    QFile f(caminho);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(b);
}

QByteArray le(const QString& caminho) {
    QFile f(caminho);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
    const QByteArray entrada(reinterpret_cast<const char*>(d), qsizetype(n));
    const Arquivos::Linhas antes = Arquivos::leLinhas(entrada);

    // Configuration: one key set, the others as they were.
    const QString cfgArq = arquivo("KV4620Konfg.txt");
    grava(cfgArq, entrada);
    ArquivoConfig cfg;
    EXIGE(cfg.carrega(cfgArq));
    cfg.define(QStringLiteral("PSerial"), QStringLiteral("7"));
    EXIGE(cfg.salva(cfgArq));
    const Arquivos::Linhas depois = Arquivos::leLinhas(le(cfgArq));
    EXIGE(depois.marca == antes.marca);
    int mudadas = 0;
    for (int i = 0; i < antes.linhas.size(); ++i) {
        EXIGE(i < depois.linhas.size());
        if (depois.linhas[i] != antes.linhas[i])
            ++mudadas;
    }
    EXIGE(mudadas <= 1);
    // The key's line changed in place, or the key was missing and comes last.
    EXIGE(depois.linhas.size() == antes.linhas.size() ||
          (mudadas == 0 && depois.linhas.size() == antes.linhas.size() + 1));
    ArquivoConfig relido;
    EXIGE(relido.carrega(cfgArq));
    EXIGE(relido.valor(QStringLiteral("PSerial")) == QLatin1String("7"));

    // Machine list: written back unchanged, then with one entry renamed.
    const QString listaArq = arquivo("KV4620makina.txt");
    grava(listaArq, entrada);
    ListaServos lista;
    EXIGE(lista.carrega(listaArq));
    EXIGE(lista.grava(listaArq));
    ListaServos mesma;
    EXIGE(mesma.carrega(listaArq));
    EXIGE(mesma.nomes() == lista.nomes());
    if (lista.quantidade() > 1) {
        const QByteArray semMudar = le(listaArq);
        lista.renomeia(1, QStringLiteral("Prensa nova"));
        EXIGE(lista.grava(listaArq));
        const Arquivos::Linhas l1 = Arquivos::leLinhas(semMudar), l2 = Arquivos::leLinhas(le(listaArq));
        EXIGE(l1.linhas.size() == l2.linhas.size());
        for (int i = 0; i < l1.linhas.size(); ++i)
            if (i != 1)
                EXIGE(l1.linhas[i] == l2.linhas[i]);
    }
    return 0;
}
