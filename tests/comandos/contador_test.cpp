// Piece counter: the shared read, the "Atualizar" and "Alterar Pcs" commands.
#include "comum.h"

#include <gtest/gtest.h>

TEST(LeContador, StoresAGoodReadAndKeepsTheLastValueOnAnyFailure) {
    struct Caso {
        const char* nome;
        sim::TipoFalha falha;
        bool lido;
        QString edit2;  // status line 2 after the read ("" = untouched)
    };
    // Only the silent and the short reply write "Contador Nao Responde". The CRC, other-address
    // and exception failures return false without touching Edit2.
    const Caso casos[] = {
        {"boa", sim::TipoFalha::Nenhuma, true, ""},
        {"sem resposta", sim::TipoFalha::SemResposta, false, "Contador Nao Responde"},
        {"crc errado", sim::TipoFalha::CrcErrado, false, ""},
        {"curta", sim::TipoFalha::Curta, false, "Contador Nao Responde"},
        {"outro endereco", sim::TipoFalha::OutroEndereco, false, ""},
        {"excecao", sim::TipoFalha::Excecao, false, ""},
    };
    for (const Caso& c : casos) {
        BancadaFalsa b;
        // The stored counter is preset to 11 so that a failed read can be seen not to overwrite
        // it.
        b.app.comandos.ContadorPecas = 11;
        // The servo holds the largest 32-bit value, which a good read must keep whole in
        // ContadorPecas.
        b.servo(1).defineContador(4294967295u);
        b.servo(1).falha.tipo = c.falha;
        EXPECT_EQ(LeContador(b.app), c.lido) << c.nome;
        EXPECT_EQ(b.app.comandos.ContadorPecas, c.lido ? 4294967295LL : 11) << c.nome;
        EXPECT_EQ(b.ui.texto("Edit2"), c.edit2) << c.nome;
        EXPECT_EQ(b.app.link.FlagsErro, 0) << c.nome;  // the counter read logs nothing
    }
}

TEST(AtualizaPecas, ShowsTheCounterOnlyWhenItWasRead) {
    BancadaFalsa b;
    b.servo(1).defineContador(1234567);
    btAtualizaPecasClick(b.app);
    EXPECT_EQ(b.ui.texto("Edit5"), "1234567");
    EXPECT_EQ(b.ui.texto("Edit1"), "Valor Atualizado OK");
    EXPECT_EQ(b.ui.texto("Label1"), "Servo disse");
    EXPECT_EQ(b.ui.texto("Edit2"), "Quantidade de pecas");

    // After a bad CRC, Edit5 keeps the last good value 1234567 instead of the servo's 5, and Edit1
    // keeps "antes".
    b.servo(1).falha.tipo = sim::TipoFalha::CrcErrado;
    b.servo(1).defineContador(5);
    b.ui.escreve("Edit1", "antes");
    btAtualizaPecasClick(b.app);
    EXPECT_EQ(b.ui.texto("Edit5"), "1234567");
    EXPECT_EQ(b.ui.texto("Edit1"), "antes");

    b.seleciona({});
    // The frame count is taken before the call so that W003 can be shown to send nothing.
    const int escritos = b.bus->escritos.size();
    btAtualizaPecasClick(b.app);
    EXPECT_EQ(b.ui.mensagens().last(), "Selecione uma maquina. W003");
    EXPECT_EQ(b.bus->escritos.size(), escritos);
}

TEST(AlteraPecas, EntriesAreCheckedBeforeAnythingIsWritten) {
    struct Caso {
        const char* nome;
        std::optional<QString> entrada;
        QString mensagem;  // "" = accepted
        QString edit5;     // after the command
        uint32_t contador; // servo's counter after the command
    };
    // 0 and 4294967295 are the accepted bounds. Larger numbers give W045 and leave the typed text
    // in Edit5. Signs, letters and fractions give W044 and clear Edit5. An empty or cancelled
    // entry gives W042 and Edit5 shows the servo's 42.
    const Caso casos[] = {
        {"maximo", QString("4294967295"), "", "4294967295", 4294967295u},
        {"zero", QString("0"), "", "0", 0},
        {"acima", QString("4294967296"), "Valor acima do permitido (4.294.967.295). W045", "4294967296", 42},
        {"muito acima", QString("99999999999999999999999"), "Valor acima do permitido (4.294.967.295). W045",
         "99999999999999999999999", 42},
        {"negativo", QString("-1"), "Tem que ser um Numero entre 0 a 4.294.967.295. W044", "", 42},
        {"letras", QString("12a"), "Tem que ser um Numero entre 0 a 4.294.967.295. W044", "", 42},
        {"fracao", QString("1,5"), "Tem que ser um Numero entre 0 a 4.294.967.295. W044", "", 42},
        {"vazia", QString(""), "Numero de Pecas sem alteracao. W042", "42", 42},
        {"cancelada", std::nullopt, "Numero de Pecas sem alteracao. W042", "42", 42},
    };
    for (const Caso& c : casos) {
        BancadaFalsa b;
        b.servo(1).defineContador(42);
        b.ui.entradas.push_back(c.entrada);
        Button16Click(b.app);
        ASSERT_GE(b.ui.dialogos.size(), 1) << c.nome;
        EXPECT_EQ(b.ui.dialogos[0].titulo, "Quantidade de Pecas") << c.nome;
        EXPECT_EQ(b.ui.dialogos[0].texto, "Valor entre 0 e 4.294.967.295") << c.nome;
        EXPECT_EQ(b.ui.texto("Edit5"), c.edit5) << c.nome;
        EXPECT_EQ(b.servo(1).contador(), c.contador) << c.nome;
        // An accepted value to one servo raises no warning dialog and sends exactly one 0x10
        // write.
        if (c.mensagem.isEmpty()) {
            EXPECT_EQ(b.ui.dialogos.size(), 1) << c.nome;
            EXPECT_EQ(escritosFuncao(*b.bus, 0x10), 1) << c.nome;
            EXPECT_EQ(b.ui.texto("Label1"), "Valor alterado para :") << c.nome;
            EXPECT_EQ(b.ui.texto("Edit1"), *c.entrada) << c.nome;
            EXPECT_EQ(b.ui.texto("Edit2"), "Alteracao pecas OK") << c.nome;
            EXPECT_EQ(b.ui.texto("Label2"), "Tx->Rx") << c.nome;
        } else {
            EXPECT_EQ(b.ui.mensagens().last(), c.mensagem) << c.nome;
            EXPECT_EQ(escritosFuncao(*b.bus, 0x10), 0) << c.nome;
        }
    }
    BancadaFalsa b;
    b.ui.entradas.push_back(QString("4294967295"));
    Button16Click(b.app);
    // The maximum goes out as four 0xFF bytes in two registers starting at register 8.
    EXPECT_EQ(b.bus->escritos.last(), ComCrc(Bytes({1, 0x10, 0, 8, 0, 2, 4, 0xFF, 0xFF, 0xFF, 0xFF})));
}

// No entry is queued, so the input dialog counts as cancelled.
TEST(AlteraPecas, CancelledEntryClearsTheLines) {
    BancadaFalsa b;
    Button16Click(b.app);
    EXPECT_EQ(b.ui.texto("Edit1"), "Sem Alteracao");
    EXPECT_EQ(b.ui.texto("Edit2"), "");
}

// A broadcast asks W041 first. ContadorPecas stays 9 because no servo answers address 0, and 500
// goes out as 0x01F4 and reaches all four servos.
TEST(AlteraPecas, BroadcastWarnsReadsNothingAndWritesEveryServo) {
    BancadaFalsa b;
    b.seleciona({0});
    b.app.comandos.ContadorPecas = 9;
    b.ui.entradas.push_back(QString("500"));
    Button16Click(b.app);
    EXPECT_EQ(b.ui.dialogos[0].texto, "Tem certeza que quer alterar todos os servos?. W041");
    EXPECT_EQ(b.app.comandos.ContadorPecas, 9);  // nobody answers address 0
    EXPECT_EQ(b.bus->escritos.last(), ComCrc(Bytes({0, 0x10, 0, 8, 0, 2, 4, 0, 0, 0x01, 0xF4})));
    for (int a = 1; a <= 4; ++a)
        EXPECT_EQ(b.servo(a).contador(), 500u) << a;
    EXPECT_EQ(b.ui.texto("Edit1"), "Tx em Broadcasting. Verifique a alteracao em cada servo");
}

TEST(AlteraPecas, FailedWriteToOneServoShowsNothingNewAndNoSelectionGivesW040) {
    BancadaFalsa b;
    // When the write is refused with an exception, Edit5 still shows the typed 7, but Edit1 and
    // Label1 stay empty.
    b.servo(1).falha.tipo = sim::TipoFalha::Excecao;
    b.ui.entradas.push_back(QString("7"));
    Button16Click(b.app);
    EXPECT_EQ(b.ui.texto("Edit5"), "7");
    EXPECT_EQ(b.ui.texto("Edit1"), "");
    EXPECT_EQ(b.ui.texto("Label1"), "");

    b.seleciona({});
    // The dialogs are cleared so that the message list holds only the W040 of the empty selection.
    b.ui.dialogos.clear();
    Button16Click(b.app);
    EXPECT_EQ(b.ui.mensagens(), QStringList{"Selecione uma maquina. W040"});
}
