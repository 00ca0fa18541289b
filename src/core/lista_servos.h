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
    // Name of address a; empty when the list has no entry a (or a free one).
    QString nome(int a) const { return a >= 0 && a < nomes_.size() ? nomes_[a] : QString(); }
    // A removed servo's position, kept so that the servos after it keep their
    // addresses: its line in the file is blank. Selections skip it.
    bool livre(int i) const { return i > 0 && i < nomes_.size() && nomes_[i].trimmed().isEmpty(); }
    // What the list shows for entry i: its name, or that it is free.
    QString rotulo(int i) const { return livre(i) ? TextoLivre : nome(i); }
    static inline const QString TextoLivre = QStringLiteral("(livre)");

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
    // Takes entry i out of service: any but the last becomes a free slot, the
    // last leaves the list (with the free slots before it).
    void libera(int i);
    void renomeia(int i, const QString& nome);

    // The entries as they are, to put back when a change could not be saved.
    struct Entradas {
        QStringList nomes;
        QList<QByteArray> brutos;
    };
    Entradas entradas() const { return {nomes_, brutos_}; }
    void restaura(const Entradas& e);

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
