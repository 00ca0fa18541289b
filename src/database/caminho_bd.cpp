#include "database/caminho_bd.h"

#include "core/configuracao.h"
#include "core/operador.h"
#include "database/banco.h"
#include "database/erro_banco.h"

void Button13Click(const ContextoBanco& ctx) {
    Operador& ui = ctx.ui();
    Tabela& t = ctx.banco.SqlDset1;
    ui.escreve("Edit1", t.arquivo());
    ui.escreve("Label1", QStringLiteral("B.D. Endereco "));
    ui.escreve("Edit2", QString());
    // Any answer but Ok ends here, and only the status lines have changed.
    if (ui.pergunta(QStringLiteral("Voce quer informar alteracao do caminho do banco de dados?"),
                    Botoes::OkCancelar) != Resposta::Ok)
        return;

    const QString textoE014 =
        QStringLiteral("Diretorio \\dados ou arquivo \\dados\\Konfg.txt nao encontrado. E014");
    const QString caminhoConfig = ctx.arquivoConfig;
    ArquivoConfig cfg;
    QString novo;
    try {
        // Every configuration failure gives the same E014, whether it comes as a false return or
        // as an exception.
        if (!cfg.carrega(caminhoConfig)) {
            ui.mensagem(textoE014);
            return;
        }
        ui.escreve("Label2", QStringLiteral("Caminho do BD atual"));
        ui.escreve("Edit2", cfg.valor("Caminho"));
        const std::optional<QString> entrada =
            ui.entrada(QStringLiteral("Caminho do Banco de Dados"),
                       QStringLiteral("Ex: C:\\Vexmar\\dados\\KV4620.sqlite ou \\\\Servidor\\KV4620.sqlite"),
                       QString());
        // A cancelled or empty entry leaves both the file and the handle untouched.
        if (!entrada || entrada->isEmpty()) {
            ui.mensagem(QStringLiteral("Nada a fazer: Caminho anterior mantido. W037"));
            return;
        }
        novo = *entrada;
        cfg.define("Caminho", novo);
        if (!cfg.salva(caminhoConfig)) {
            ui.mensagem(textoE014);
            return;
        }
        // The running setting changes only after the file was saved, so the two agree.
        ctx.cfg.CaminhoBD = novo;
        ui.escreve("Label2", QStringLiteral("Caminho Atual BD"));
        ui.escreve("Edit2", novo);
        // The handle is closed before its file changes, so the next opening uses the new file.
        t.fecha();
        t.defineArquivo(novo);
    } catch (const std::exception&) {
        ui.mensagem(textoE014);
        return;
    }
    // The path is stored even when nothing can be opened there.
    try {
        t.abre();
    } catch (const std::exception& e) {
        ui.mensagem(MensagemBanco(
            QStringLiteral("Diretorio banco de dados nao encontrado. Entrar com o caminho correto. E015"), e));
    }
}
