/*
 * Starts the program from its configuration file and keeps the port and option choices stored
 * there. FormCreate runs PreparaInicio for the servo list, the configuration keys, the serial
 * settings and the port, then PreparaCentral, then AbreGeral; a failed PreparaInicio stops it
 * before any of the others run. The configuration byte Config sets the speed, a tick box and the
 * parity. The port is either a position in the system's port list (PSerial) or a name given in
 * full (Porta), and the handlers that change it write the choice back to the file.
 */
#include "principal.h"

#include "aplicacao.h"
#include "central/central.h"
#include "database/abertura.h"
#include "link/porta_rede.h"

#include <QFile>

namespace {
// Spaces around the value are ignored; a missing key or text that is no integer returns false.
bool lerInteiro(const ArquivoConfig& cfg, const QString& nome, int* v) {
    bool ok = false;
    *v = cfg.valor(nome).trimmed().toInt(&ok);
    return ok;
}

const QString textoE022 =
    QStringLiteral(" Verifique se o arquivo \\dados\\KV4620Konfg.txt esta no diretorio \\dados. E022");
const QString textoE023 = QStringLiteral(
    "M0- Porta anterior nao encontrada. Verifique se o conversor RS485 esta ligado. Apos ligar o "
    "conversor, clique na tab Configurar -> Selecionar Porta. E023");

// Stores a tick box's new state as 1 or 0 under `chave`. When the store fails
// the box goes back, so file and box never disagree. Returns the box's state.
bool gravaCaixa(Aplicacao& app, const QString& caixa, const QString& chave) {
    Operador& ui = app.ui();
    const bool marcado = ui.marcado(caixa);
    // The state is stored as "1" or "0" under chave.
    if (GravaConfig(app.ui(), app.arquivo(Aplicacao::ArquivoConfiguracao), marcado ? "1" : "0", chave))
        return marcado;
    // Example: the operator ticks the box and the file cannot be written: the box is unticked
    // again and false is returned.
    ui.marca(caixa, !marcado);
    return !marcado;
}
}

void AplicaConfig(Aplicacao& app) {
    Operador& ui = app.ui();
    const uint8_t c = app.cfg.Config;
    // Bits 0-1 pick the speed: 0 sets 9600 and list entry 7, 1 sets 19200 and entry 9.
    switch (c & 0x03) {
    case 0:
        app.porta->defineVelocidade(9600);
        ui.define("ComComboBaud", "currentIndex", 7);
        app.cfg.IndiceBaud = 7;
        break;
    case 1:
        app.porta->defineVelocidade(19200);
        ui.define("ComComboBaud", "currentIndex", 9);
        app.cfg.IndiceBaud = 9;
        break;
    default:  // speed left at its default
        break;
    }
    // Bit 2 sets CheckBox1.
    ui.marca("CheckBox1", (c & 0x04) != 0);
    // Bits 4-5 pick the parity: Config 0x21 gives 19200 with even parity and RadioButton3 marked.
    switch (c & 0x30) {
    case 0x00:
        ui.marca("RadioButton1", true);
        app.porta->defineParidade(Paridade::Nenhuma, 2);
        break;
    case 0x20:
        ui.marca("RadioButton3", true);
        app.porta->defineParidade(Paridade::Par, 1);
        break;
    case 0x30:
        ui.marca("RadioButton2", true);
        app.porta->defineParidade(Paridade::Impar, 1);
        break;
    default:  // 0x10: defaults left, no button marked
        break;
    }
}

// A number of the file is one byte: a larger one is named, not wrapped into
// another port or configuration, and the setting keeps its value.
void defineByte(Operador& ui, const char* chave, int lido, uint8_t& destino, const QString& codigo) {
    // Example: PSerial=300 shows W080 with the value kept, and the port position does not change.
    if (lido >= 0 && lido <= 255) {
        destino = static_cast<uint8_t>(lido);
        return;
    }
    ui.mensagem(QStringLiteral("Valor fora da faixa no arquivo KV4620Konfg.txt: %1=%2. Mantido %1=%3. %4")
                    .arg(QLatin1String(chave))
                    .arg(lido)
                    .arg(destino)
                    .arg(codigo));
}

bool PreparaInicio(Aplicacao& app) {
    Operador& ui = app.ui();
    // A missing servo list is only reported; the start goes on.
    if (!app.lista.carrega(app.arquivo(Aplicacao::ArquivoMaquinas)))
        ui.mensagem(QStringLiteral("Nao foi encontrado o arquivo \\dados\\KV4620makina.txt. E021"));

    ArquivoConfig cfg;
    // Without the configuration file there is no start: E022.
    if (!cfg.carrega(app.arquivo(Aplicacao::ArquivoConfiguracao))) {
        ui.mensagem(textoE022);
        return false;
    }
    app.cfg.CaminhoBD = cfg.valor("Caminho");
    // A file without the key keeps the fixed waits.
    app.link.ComunicacaoRapida = cfg.valor("ComunicacaoRapida").trimmed() == QLatin1String("1");
    ui.marca("ckbComunicacaoRapida", app.link.ComunicacaoRapida);
    int v = 0;
    // Each of PSerial, ContadorColeta and Config must be present and an integer, or the start
    // stops with E022.
    if (!lerInteiro(cfg, "PSerial", &v)) {
        ui.mensagem(textoE022);
        return false;
    }
    defineByte(ui, "PSerial", v, app.cfg.IndicePorta, QStringLiteral("W080"));
    if (!lerInteiro(cfg, "ContadorColeta", &v)) {
        ui.mensagem(textoE022);
        return false;
    }
    // ContadorColeta only sets its tick box here.
    ui.marca("ckbAtualizaContador", v == 1);
    if (!lerInteiro(cfg, "Config", &v)) {
        ui.mensagem(textoE022);
        return false;
    }
    defineByte(ui, "Config", v, app.cfg.Config, QStringLiteral("W081"));
    // Applied only once Config has been read and range-checked.
    AplicaConfig(app);

    app.cfg.PortaNomeada = cfg.valor("Porta").trimmed();
    ui.define("ComComboBox1", "enabled", true);
    // With no port lister set, the list is empty.
    const QStringList portas = app.listaPortas ? app.listaPortas() : QStringList();
    ui.defineItens("ComComboBox1", portas);
    // A port given by name (command line, else the key Porta=) stands for the stored position.
    if (const QString nome = !app.portaFixa.isEmpty() ? app.portaFixa : app.cfg.PortaNomeada; !nome.isEmpty()) {
        QString erro;
        // A name in network-address form must parse, or the start stops with its error.
        if (EhEnderecoRede(nome) && !LeEnderecoRede(nome, &erro)) {
            ui.mensagem(erro);
            return false;
        }
        if (app.portaFixa.isEmpty())
            ui.escreve("ComComboBox1", nome);
        app.porta->defineNome(nome);
        return true;
    }
    // A stored position beyond the present port list stops the start with E023.
    if (app.cfg.IndicePorta >= portas.size()) {
        ui.mensagem(textoE023);
        return false;
    }
    ui.define("ComComboBox1", "currentIndex", int(app.cfg.IndicePorta));
    app.porta->defineNome(portas[app.cfg.IndicePorta]);
    return true;
}

std::optional<Central::Config> PreparaCentral(Aplicacao& app) {
    // The database file is set first, so Central::Inicia receives its path.
    app.banco.SqlDset1.defineArquivo(app.cfg.CaminhoBD);
    return Central::Inicia(app.arquivo(Aplicacao::ArquivoConfiguracao), app.dirTrabalho,
                           app.banco.SqlDset1.caminhoArquivo(), app.ui());
}

void FormCreate(Aplicacao& app) {
    if (!PreparaInicio(app))
        return;
    // The background forwarder is made only when Central::Inicia returns a configuration;
    // AbreGeral runs either way.
    if (const auto central = PreparaCentral(app))
        app.central = std::make_unique<EncaminhadorFundo>(*central, app.banco.SqlDset1.caminhoArquivo());
    AbreGeral(app);
}

void Button14Click(Aplicacao& app) {
    Operador& ui = app.ui();
    ui.define("ComComboBox1", "enabled", true);
    const QStringList portas = app.listaPortas ? app.listaPortas() : QStringList();
    ui.defineItens("ComComboBox1", portas);
    // A typed name keeps the list refreshed but writes nothing to the file.
    if (!app.cfg.PortaNomeada.isEmpty()) {
        // The port typed in full stays chosen; the list is there to pick another.
        ui.escreve("ComComboBox1", app.cfg.PortaNomeada);
        ui.linha(2, "Porta Selecionada", app.cfg.PortaNomeada);
        return;
    }
    // The stored position must lie inside the refreshed list; it is then applied and written back
    // as PSerial, and any failure along the way shows E016 and W038.
    bool ok = app.cfg.IndicePorta < portas.size();
    if (ok) {
        ui.define("ComComboBox1", "currentIndex", int(app.cfg.IndicePorta));
        app.porta->defineNome(portas[app.cfg.IndicePorta]);
        ui.linha(1, "Indice da Porta Sel.", QString::number(app.cfg.IndicePorta));
        ui.linha(2, "Porta Selecionada", portas[app.cfg.IndicePorta]);
        ArquivoConfig cfg;
        const QString caminho = app.arquivo(Aplicacao::ArquivoConfiguracao);
        ok = cfg.carrega(caminho);
        if (ok) {
            cfg.define("PSerial", QString::number(app.cfg.IndicePorta));
            ok = cfg.salva(caminho);
        }
    }
    if (!ok) {
        ui.mensagem(QStringLiteral(
            "Porta inexistente, arquivo \\dados.txt nao encontrado ou aberto. E016"));
        ui.mensagem(QStringLiteral("Feche o programa e abra outra vez. W038"));
    }
}

namespace {
// Stores the port choice: a position of the list, or a name typed in full.
void gravaPorta(Aplicacao& app) {
    ArquivoConfig cfg;
    const QString caminho = app.arquivo(Aplicacao::ArquivoConfiguracao);
    if (!cfg.carrega(caminho))
        throw ErroGeral(QStringLiteral("Nao foi possivel abrir o arquivo %1").arg(caminho));
    cfg.define("PSerial", QString::number(app.cfg.IndicePorta));
    // Porta is written when there is a name, or when the file already has one, so choosing from
    // the list blanks an old name; a file without the key and with no name stays without it.
    if (!app.cfg.PortaNomeada.isEmpty() || !cfg.valor("Porta").isEmpty())
        cfg.define("Porta", app.cfg.PortaNomeada);
    if (!cfg.salva(caminho))
        throw ErroGeral(QStringLiteral("Nao foi possivel gravar o arquivo %1").arg(caminho));
}
}  // namespace

// Choosing from the list drops any typed name; the file is written through gravaPorta, whose
// ErroGeral leaves this handler.
void ComComboBox1Change(Aplicacao& app, int indice) {
    const QStringList portas = app.ui().itens("ComComboBox1");
    app.cfg.IndicePorta = static_cast<uint8_t>(indice);
    app.cfg.PortaNomeada.clear();
    // An index outside the list changes the stored position but not the port's name.
    if (indice >= 0 && indice < portas.size())
        app.porta->defineNome(portas[indice]);
    gravaPorta(app);
}

void ComComboBox1Digitada(Aplicacao& app, const QString& texto) {
    Operador& ui = app.ui();
    const QString nome = texto.trimmed();
    // An entry of the list is its position (the list's own choice handles it).
    if (nome.isEmpty() || ui.itens("ComComboBox1").contains(nome))
        return;
    QString erro;
    // A network address that does not parse is reported and nothing changes.
    if (EhEnderecoRede(nome) && !LeEnderecoRede(nome, &erro)) {
        ui.mensagem(erro);
        return;
    }
    app.cfg.PortaNomeada = nome;
    app.porta->defineNome(nome);
    ui.linha(2, "Porta Selecionada", nome);
    gravaPorta(app);
}

void ckbAtualizaContadorChange(Aplicacao& app) { gravaCaixa(app, "ckbAtualizaContador", "ContadorColeta"); }

void ckbComunicacaoRapidaChange(Aplicacao& app) {
    // The link follows the stored state, which gravaCaixa keeps equal to the box's.
    app.link.ComunicacaoRapida = gravaCaixa(app, "ckbComunicacaoRapida", "ComunicacaoRapida");
}

void Button5Click(Aplicacao& app, VisorLog& visor) {
    // The button toggles the log viewer; closing goes through LogFechado, which resets the flag
    // and the caption.
    if (!app.cfg.LogAberto) {
        visor.abre(app.arquivo(Aplicacao::ArquivoLog));
        app.ui().escreve("Button5", "Fechar Log");
        app.cfg.LogAberto = true;
    } else {
        visor.fecha();
        LogFechado(app);
    }
}

void LogFechado(Aplicacao& app) {
    app.cfg.LogAberto = false;
    app.ui().escreve("Button5", "Abrir Log");
}

void Button15Click(Aplicacao& app, VisorLog& visor) {
    // Only OK empties the log; any other answer leaves it.
    if (app.ui().pergunta(QStringLiteral("Clicando em OK apagara todos as informacoes do arquivo "
                                         "Log.  Clique em CANCEL se nao quiser apagar o arquivo de "
                                         "Log"),
                          Botoes::OkCancelar) != Resposta::Ok)
        return;
    QFile f(app.arquivo(Aplicacao::ArquivoLog));
    // Opening for writing with Truncate creates the file or empties it; a failure throws ErroGeral
    // with the file's error.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ErroGeral(QStringLiteral("Nao foi possivel criar o arquivo %1: %2")
                            .arg(f.fileName(), f.errorString()));
    f.close();
    // LogAberto and the caption of "Abrir Log" stay as they are.
    visor.fecha();
}

// Shows the fixed information text in a message box with the information icon.
void btAboutClick(Aplicacao& app) {
    app.ui().mensagem(QStringLiteral("KV-4620 Coletor de Dados\r\n"
                                     "Horimetro, contador de pecas e datalogger\r\n"
                                     "ModBus RTU sobre RS-485\r\n"
                                     "Vexmar Automacao Industrial\r\n"
                                     "Suporte: suporte@vexmar.com.br"),
                      QStringLiteral("Vexmar KV-4620 ModBus RTU RS-485"), Icone::Informacao);
}
