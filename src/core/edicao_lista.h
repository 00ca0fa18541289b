#pragma once
// Adding, removing and renaming servos of the list (page "Admin", group
// "Edicao"): the list, the machine list file and the table Geral.
#include <QString>

struct Aplicacao;
class ListaServos;
class Operador;
class Tabela;

// What list editing works with: the list, its file, the table Geral and the
// operator edge.
struct ContextoLista {
    ContextoLista(Aplicacao& app);  // NOLINT: built at the composition root
    ContextoLista(ListaServos& lista, QString dirTrabalho, QString arquivoMaquinas, Tabela& geral,
                  Operador& operador)
        : lista(lista), dirTrabalho(std::move(dirTrabalho)), arquivoMaquinas(std::move(arquivoMaquinas)),
          geral(geral), operador(operador) {}
    ListaServos& lista;
    QString dirTrabalho;
    QString arquivoMaquinas;  // the machine list file
    Tabela& geral;            // one row per servo
    Operador& operador;
    Operador& ui() const { return operador; }
};

void btAddMaqClick(const ContextoLista& ctx);
void btApagaMaqClick(const ContextoLista& ctx);
void btAlterarClick(const ContextoLista& ctx);
