/*
 * Builds every handle on the default file and ties ManTempo to Manutencao as its detail by
 * Endereco. defineDiretorio gives all seven handles the same base directory.
 */
#include "database/banco.h"

Banco::Banco() {
    for (Tabela* t : {&SqlDset1, &dsetGeral, &SQL3DsManut, &SQL3dsTempo, &dsetManSinal, &dsetRel,
                      &dsetFalhas})
        t->defineArquivo(ArquivoPadrao);
    SQL3dsTempo.defineMestre(&SQL3DsManut, QStringLiteral("Endereco"));
}

void Banco::defineDiretorio(const QString& dir) {
    for (Tabela* t : {&SqlDset1, &dsetGeral, &SQL3DsManut, &SQL3dsTempo, &dsetManSinal, &dsetRel,
                      &dsetFalhas})
        t->defineDiretorioBase(dir);
}
