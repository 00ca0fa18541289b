#pragma once
// State of the collection run and the datalogger decoder.
struct EstadoColeta {
};
