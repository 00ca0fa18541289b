#pragma once
// kv4620 grafico: a chart of the window "Graficos" into a .png or .pdf file,
// with no window (offscreen). Lives with the charts, which need Qt Charts;
// the program registers it before it looks at its arguments.
void registraComandoGrafico();
