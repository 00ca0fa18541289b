/*
 * Shows the end of the log file in a list view. LinhasLog reads the file's tail into one byte
 * buffer and records only the start and end offsets of each line; a row's text is decoded from
 * UTF-8 only when the view asks for it. VisorLogJanela reloads the model each time it is shown or
 * opened while visible, sizes the uniform rows to the longest line and scrolls to the newest line.
 * Ctrl+C copies the selected rows in file order.
 */
#include "core/gui/visor_log.h"

#include "core/arquivos.h"

#include <QApplication>
#include <QCloseEvent>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QListView>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

// The whole model is reset, so views drop every old row. The header row appears only when the read
// succeeded and bytes were left out; the size is rounded up to whole KB, so 1500 omitted bytes
// show as 2 KB.
void LinhasLog::carrega(const QString& caminho, qint64 limite) {
    beginResetModel();
    Arquivos::Final fim = Arquivos::leFinal(caminho, limite);
    cabecalho_.clear();
    if (fim.ok && fim.omitidos > 0)
        cabecalho_ = QStringLiteral("... As linhas anteriores (%1 KB) nao sao mostradas aqui; "
                                    "estao no arquivo %2")
                         .arg((fim.omitidos + 1023) / 1024)
                         .arg(QDir::toNativeSeparators(QFileInfo(caminho).absoluteFilePath()));
    dados_ = std::move(fim.dados);
    // Lines end at CR, LF or CR LF, as everywhere in the program.
    trechos_.clear();
    maior_ = 0;
    const char* p = dados_.constData();
    const qsizetype n = dados_.size();
    qsizetype i = 0;
    while (i < n) {
        // Each line ends at the first CR or LF, whichever comes first. With "a\r\nb\rc" the lines
        // are "a", "b" and "c". A final line end adds no empty row, and an empty buffer gives no
        // rows. "\n\r" counts as two line ends, with an empty line between them.
        const void* lf = std::memchr(p + i, '\n', size_t(n - i));
        qsizetype j = lf ? static_cast<const char*>(lf) - p : n;
        const void* cr = std::memchr(p + i, '\r', size_t(j - i));
        if (cr)
            j = static_cast<const char*>(cr) - p;
        trechos_.push_back({i, j});
        maior_ = std::max(maior_, int(j - i));
        i = j + 1;
        // A CR directly followed by LF ends a single line, so the LF is skipped here.
        if (j < n && p[j] == '\r' && i < n && p[i] == '\n')
            ++i;
    }
    endResetModel();
}

// One more row than there are lines when the header is present.
int LinhasLog::rowCount(const QModelIndex& pai) const {
    if (pai.isValid())
        return 0;
    return int(trechos_.size()) + (cabecalho_.isEmpty() ? 0 : 1);
}

// With a header, row 0 is the header and the line rows shift down by one. An out-of-range row
// gives an empty string, for example row 0 of an empty model.
QString LinhasLog::linha(int r) const {
    if (!cabecalho_.isEmpty()) {
        if (r == 0)
            return cabecalho_;
        --r;
    }
    if (r < 0 || r >= int(trechos_.size()))
        return {};
    const Trecho& t = trechos_[size_t(r)];
    return QString::fromUtf8(dados_.constData() + t.inicio, t.fim - t.inicio);
}

// Only DisplayRole has data; every other role is left to the view's defaults.
QVariant LinhasLog::data(const QModelIndex& i, int papel) const {
    if (papel != Qt::DisplayRole || !i.isValid())
        return {};
    return linha(i.row());
}

// Qt::Window makes it a top-level window while Form1 stays its parent and owner; this is why
// controlesDaJanela leaves it out of Form1's controls.
VisorLogJanela::VisorLogJanela(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("VisorLog");
    setWindowTitle(QStringLiteral("KV_4620Log.txt"));
    modelo_ = new LinhasLog(this);
    vista_ = new QListView(this);
    vista_->setObjectName("TextoLog");
    vista_->setAccessibleName(QStringLiteral("KV_4620Log.txt"));
    vista_->setModel(modelo_);
    vista_->setUniformItemSizes(true);  // no row is measured: opening costs nothing per line
    vista_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vista_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vista_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The filter on the view lets eventFilter take Ctrl+C before the view handles it.
    vista_->installEventFilter(this);
    auto* l = new QVBoxLayout(this);
    l->addWidget(vista_);
    resize(640, 400);
}

// show() on a window that is already visible sends no showEvent, so a visible viewer is reloaded
// here. A hidden one is loaded by showEvent.
void VisorLogJanela::abre(const QString& caminho) {
    caminho_ = caminho;
    if (isVisible())
        recarrega();  // else showEvent loads it
    show();
    raise();
}

// hide() sends no closeEvent, so closing from code does not emit fechada.
void VisorLogJanela::fecha() { hide(); }

void VisorLogJanela::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    emit fechada();
}

void VisorLogJanela::showEvent(QShowEvent* e) {
    recarrega();
    QWidget::showEvent(e);
}

// selectedRows() lists rows in the order they were selected; sorting puts them back in file order.
// If the header row is selected, it is copied too. Returning true keeps the view from handling the
// key itself.
bool VisorLogJanela::eventFilter(QObject* o, QEvent* e) {
    // Ctrl+C copies the selected lines, as in a text editor.
    if (o == vista_ && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->matches(QKeySequence::Copy)) {
        QModelIndexList sel = vista_->selectionModel()->selectedRows();
        std::sort(sel.begin(), sel.end());
        QStringList linhas;
        for (const QModelIndex& i : sel)
            linhas << modelo_->linha(i.row());
        QApplication::clipboard()->setText(linhas.join('\n'));
        return true;
    }
    return QWidget::eventFilter(o, e);
}

// Nothing is loaded until a path has been given through abre().
void VisorLogJanela::recarrega() {
    if (caminho_.isEmpty())
        return;
    modelo_->carrega(caminho_, limite_);
    // Uniform rows take the first row's width: widen them to the longest line.
    const QFontMetrics fm(vista_->font());
    // The width is the advance of 'M' times the longest line in bytes plus 2, and at least the
    // first row's width plus 8 pixels, which covers a header wider than any line. For example,
    // with 'M' at 8 px and a longest line of 100 bytes, rows are 816 px wide.
    const int largura = fm.horizontalAdvance(QLatin1Char('M')) * (modelo_->maiorLinha() + 2);
    vista_->setGridSize(QSize(std::max(largura, fm.horizontalAdvance(modelo_->linha(0)) + 8),
                              fm.height() + 2));
    // Ends on the last line, the newest entry.
    vista_->scrollToBottom();
}
