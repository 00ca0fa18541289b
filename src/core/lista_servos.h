#pragma once
// The servo list (ListBox1) as data: entry k is the servo at address k,
// entry 0 the broadcast entry. The main window mirrors it on `mudou`.
#include <QObject>
#include <QStringList>
#include <QVector>

class ListaServos : public QObject {
    Q_OBJECT
public:
    // Lines of the machine list file; false when it cannot be read.
    bool carrega(const QString& caminho);
    // Every entry followed by CR LF, written whole and atomically.
    bool grava(const QString& caminho) const;

    int quantidade() const { return nomes_.size(); }
    const QStringList& nomes() const { return nomes_; }
    // Name of address a; empty when the list has no entry a.
    QString nome(int a) const { return a >= 0 && a < nomes_.size() ? nomes_[a] : QString(); }

    bool selecionado(int i) const { return i >= 0 && i < sel_.size() && sel_[i]; }
    void defineSelecionado(int i, bool s);
    void limpaSelecao();
    // Selection and current entry as the window shows them, in one change.
    void defineSelecao(const QVector<bool>& sel, int atual);
    // Current entry (focus), -1 when there is none.
    int atual() const { return atual_; }
    void defineAtual(int i);
    // Makes entry i current and the only selected one; false when it does not exist.
    bool tornaAtual(int i);

    void defineNomes(const QStringList& nomes);  // replaces all; nothing selected
    void acrescenta(const QString& nome);
    void remove(int i);
    void renomeia(int i, const QString& nome);

signals:
    void mudou();

private:
    QStringList nomes_;
    // Each entry's bytes in the file: an entry the operator did not change
    // is written back exactly as read, also when it is not UTF-8.
    QList<QByteArray> brutos_;
    QByteArray marca_;  // a byte order mark the file began with
    QVector<bool> sel_;
    int atual_ = -1;
};
