#include "database/abertura.h"

#include "aplicacao.h"
#include "database/erro_banco.h"

#include <initializer_list>

namespace {
bool abre(Aplicacao& app, std::initializer_list<Tabela*> tabelas, const QString& falha) {
    try {
        for (Tabela* t : tabelas)
            t->abre();
        return true;
    } catch (const std::exception& e) {
        app.ui().mensagem(MensagemBanco(falha, e));
        return false;
    }
}
}

bool AbreGeral(Aplicacao& app) {
    return abre(app, {&app.banco.dsetGeral},
                QStringLiteral("falha no banco de dados KV4625.sqlite. E026"));
}

bool AbreHorimetro(Aplicacao& app) {
    app.banco.SqlDset1.defineArquivo(app.cfg.CaminhoBD);
    if (!abre(app, {&app.banco.SqlDset1},
              QStringLiteral("Verifique se o banco de dados esta no diretorio correto ou se esta "
                             "aberto. E053")))
        return false;
    // The counter refresh finds a servo's newest row through it (made once,
    // on the first opening of a file without it).
    app.banco.SqlDset1.criaIndice(QStringLiteral("Endereco"));
    return true;
}

bool AbreManutencao(Aplicacao& app) {
    Banco& b = app.banco;
    return abre(app, {&b.SQL3DsManut, &b.SQL3dsTempo, &b.dsetManSinal},
                QStringLiteral("Verifique se o banco de dados esta no diretorio correto ou se esta "
                               "aberto. E052"));
}

bool AbreRelatorio(Aplicacao& app) {
    return abre(app, {&app.banco.dsetRel},
                QStringLiteral("Verifique o caminho informado para o banco de dados. E055"));
}
