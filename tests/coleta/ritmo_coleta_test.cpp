// A collection paced fast stores, shows and logs what the fixed pacing does.
#include "barramento_falso.h"
#include "collection/coleta.h"
#include "coleta_teste.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {
struct Coletado {
    QStringList linhas;     // tbHorimetro, every column but the PC's stamp
    QStringList historico;  // every control write, status lines and progress included
    QStringList log;        // without the moment
    QStringList dialogos;
    int pedidos = 0;
    qint64 ms = 0;
};

Coletado coleta(bool rapida, qint32 baud) {
    sim::OpcoesModelo o = OpcoesTeste(4);
    o.aceleracao = 0;       // both runs meet the same servos
    o.diasHistorico = 12;   // servo 1 has more than two blocks
    o.linha.baud = baud;
    BancadaFalsa b(o);
    b.bus->defineVelocidade(baud);
    b.app.link.ComunicacaoRapida = rapida;
    b.servo(3).falha.tipo = sim::TipoFalha::SemResposta;
    b.servo(4).falha.tipo = sim::TipoFalha::CrcErrado;
    b.servo(4).falha.probabilidade = 0.3;
    Tabela& t = b.app.banco.SqlDset1;
    t.abre();
    b.seleciona({1, 2, 3, 4});
    const qint64 antes = b.relogio->esperado;
    ColetaDatalogger(b.app);
    Coletado c;
    c.ms = b.relogio->esperado - antes;
    c.pedidos = int(b.bus->escritos.size());
    for (t.primeiro(); !t.fim(); t.proximo()) {
        QStringList campos;
        for (int k = 0; k < t.colunas(); ++k)
            if (!QStringList{"DATATX", "HORATX"}.contains(t.nomeColuna(k)))
                campos << t.nomeColuna(k) + '=' + t.texto(t.nomeColuna(k));
        c.linhas << campos.join(' ');
    }
    c.historico = b.ui.historico;
    static const QRegularExpression momento(QStringLiteral(" \\d\\d/\\d\\d/\\d{4}( \\d\\d:\\d\\d:\\d\\d)?$"));
    for (QString l : QString::fromUtf8(b.dir.le(Aplicacao::ArquivoLog)).split("\r\n", Qt::SkipEmptyParts))
        c.log << l.remove(momento);
    c.dialogos = b.ui.mensagens();
    return c;
}
}  // namespace

TEST(ColetaRapida, StoresShowsAndLogsWhatTheFixedPacingDoesInLessTime) {
    for (qint32 baud : {9600, 19200}) {
        SCOPED_TRACE(baud);
        const Coletado fixa = coleta(false, baud);
        const Coletado rapida = coleta(true, baud);
        ASSERT_GT(fixa.linhas.size(), 125);  // more than one block of events
        EXPECT_EQ(rapida.linhas, fixa.linhas);
        EXPECT_EQ(rapida.historico, fixa.historico);
        EXPECT_EQ(rapida.log, fixa.log);
        EXPECT_FALSE(fixa.log.isEmpty());  // the failing servos were logged
        EXPECT_EQ(rapida.dialogos, fixa.dialogos);
        EXPECT_EQ(rapida.pedidos, fixa.pedidos);
        EXPECT_LT(rapida.ms, fixa.ms);
    }
}
