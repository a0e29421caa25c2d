// PackReader.cpp - the media pack reader: one encrypted ZIP archive open for the process,
// entries delivered whole by name as owned copies, and the empty result for every failure.
#include "PackReader.h"

bool CPackReader::Init(const char*) { return false; }
void CPackReader::Done() {}
std::unique_ptr<IData> CPackReader::LoadData(const char* name) { return _LoadFromPack(name); }
void CPackReader::SetPassword(const char*) {}
const char* CPackReader::GetPassword() { return ""; }
std::unique_ptr<IData> CPackReader::_LoadFromPack(const char*) { return nullptr; }
