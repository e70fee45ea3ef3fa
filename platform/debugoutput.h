// Diagnostic output for a developer watching the program: the engine writes
// messages here that the user never sees.
#pragma once

// Writes the zero-terminated UTF-8 text as one line to the program's debug
// output (standard error through Qt's debug message handler). Line ends at the
// end of the text are dropped; nullptr writes nothing.
void OutputDebugStringA(const char* text);
