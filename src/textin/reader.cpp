#include "textin/reader.h"

DosFile TextFile MODULE_STATE;
bool EndOfData MODULE_STATE;

void InitReader() {}
void OpenReader(int32_t) { EndOfData = true; }
void RewindReader() {}
uint8_t NextByte() { return 0; }
void FreeReader() {}
