#pragma once
// The raw material of a sample practice: Italian names and towns (accents, apostrophes and blanks
// included, as real archives hold them), the treatments of a dental price list, and the
// codice fiscale made from a person's data.

#include <span>
#include <string>

namespace molvera::tools {

struct Town {
  const char* name;      // UTF-8
  const char* cap;
  const char* provincia;
  const char* belfiore;  // the town's code inside a codice fiscale
};

struct Treatment {
  const char* code;         // "Terapia", at most 8 characters
  const char* description;  // at most 60 characters
  int euroCents;            // list price in euro cents
  int minutes;
  const char* kind;         // "Tipo" of the price list, may be empty
  bool perTooth;            // false: the clinical row carries tooth "0"
};

std::span<const char* const> Surnames();
std::span<const char* const> MaleNames();
std::span<const char* const> FemaleNames();
std::span<const char* const> Streets();
std::span<const char* const> Professions();
std::span<const char* const> AnamnesisNotes();
std::span<const Town> Towns();
std::span<const Treatment> GeneralTreatments();
std::span<const Treatment> OrthodonticTreatments();

// The 16-character codice fiscale, check character included; accents count as their letter.
std::string CodiceFiscale(const std::string& surname, const std::string& name, int year, int month, int day,
                          bool female, const std::string& belfiore);

}  // namespace molvera::tools
