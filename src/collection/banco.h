#pragma once
// The table handles of the program, one per table, opened at start-up.
struct Banco {
};
