/*
 * Turns a failure that carries an SQLite result code into operator text. causaBanco folds the code
 * into a cause, and DescreveFalhaBanco builds the sentence that names the file by its absolute
 * native path. MensagemBanco, MotivoBanco and ErroTabela::textoOperador then each join that
 * sentence with other text in their own layout. A failure that is no ErroTabela, or one that has
 * no file, gets an empty description, and each joiner then keeps the plain text alone.
 */
#include "database/erro_banco.h"

#include "database/tabela.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

CausaBanco causaBanco(int codigo) {
    // Masking with 0xff keeps the primary code of an extended one, so extended codes map like
    // their primary; for example 517 & 0xff = 5, which is SQLITE_BUSY, so it maps to Bloqueado.
    switch (codigo & 0xff) {
    case SQLITE_OK: return CausaBanco::Nenhuma;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return CausaBanco::Bloqueado;
    case SQLITE_READONLY:
    case SQLITE_PERM: return CausaBanco::SomenteLeitura;
    case SQLITE_FULL: return CausaBanco::DiscoCheio;
    case SQLITE_CANTOPEN: return CausaBanco::NaoAbre;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return CausaBanco::Danificado;
    default: return CausaBanco::Outra;
    }
}

QString DescreveFalhaBanco(const std::exception& e) {
    const auto* t = dynamic_cast<const ErroTabela*>(&e);
    if (!t || t->arquivo.isEmpty())
        return {};
    const QString arq = QDir::toNativeSeparators(QFileInfo(t->arquivo).absoluteFilePath());
    switch (causaBanco(t->codigoSqlite)) {
    case CausaBanco::Bloqueado:
        return QStringLiteral("Banco de dados %1 bloqueado por outro programa: feche-o e tente de novo.").arg(arq);
    case CausaBanco::SomenteLeitura:
        return QStringLiteral("Banco de dados %1 somente leitura: nada foi gravado.").arg(arq);
    case CausaBanco::DiscoCheio:
        return QStringLiteral("Banco de dados %1: disco cheio, nada foi gravado.").arg(arq);
    case CausaBanco::NaoAbre:
        return QStringLiteral("Banco de dados %1 nao pode ser aberto: arquivo ou diretorio inexistente ou sem "
                              "permissao.")
            .arg(arq);
    case CausaBanco::Danificado:
        return QStringLiteral("Banco de dados %1 danificado ou nao e um banco de dados.").arg(arq);
    // A code with no specific cause, or zero, falls through to the generic sentence that names
    // only the file.
    case CausaBanco::Nenhuma:
    case CausaBanco::Outra: break;
    }
    return QStringLiteral("Falha no banco de dados %1.").arg(arq);
}

QString MensagemBanco(const QString& textoPasso, const std::exception& e) {
    const QString causa = DescreveFalhaBanco(e);
    if (causa.isEmpty())
        return textoPasso;
    // The parts are joined with CRLF: the cause first, then the step's text, then SQLite's own
    // text in parentheses.
    return causa + QStringLiteral("\r\n") + textoPasso + QStringLiteral("\r\n(") + QString::fromUtf8(e.what()) +
           ')';
}

QString MotivoBanco(const std::exception& e) {
    const QString causa = DescreveFalhaBanco(e);
    const QString texto = QString::fromUtf8(e.what());
    // Unlike MensagemBanco this stays on one line, with SQLite's text after a space.
    return causa.isEmpty() ? texto : causa + QStringLiteral(" (") + texto + ')';
}

QString ErroTabela::textoOperador() const {
    const QString causa = DescreveFalhaBanco(*this);
    const QString texto = QString::fromUtf8(what());
    return causa.isEmpty() ? texto : causa + QStringLiteral("\r\n(") + texto + ')';
}
