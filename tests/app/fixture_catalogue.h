// A small catalogue written into a temporary directory, with a valid $CRC, for tests where
// exact counts matter (its contents are listed at fixtureCatalogueText), and a scratch folder.
#pragma once

#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app/text.h"
#include "core/catalogue/catalogue.h"

namespace orl::test {

using ScratchDir = TempDir;

// The fixture catalogue: `events` common events (at most 3 named here), interval sets
//   1 "Два"    2 values
//   2 "Три"    3 values: "Норма", "Тревога" (code 64, 150,..., 15,15), "Обрыв" (code 64, 380)
//   3 "Шесть"  6 values
//   4 "Один"   1 value
//   5 "Четыре" 4 values
// three commands and two phone parameters; relay reactions from the defaults.
inline std::string fixtureCatalogueText(int events = 3) {
    std::string t;
    const char* names[3] = {"Перезапуск", "Тест 1", "Тест 2"};
    const char* codes[3] = {"0, 305,00,000, 3,0, 0,0, 0", "0, 602,00,000, 1,1, 0,0, 128",
                            "64, 602,00,000, 2,2, 0,0, 0"};
    t += "[defEvent]\n";
    for (int i = 0; i < events && i < 3; ++i)
        t += "Name" + std::to_string(i + 1) + "=" + names[i] + "\nEvent" + std::to_string(i + 1) +
             "=" + codes[i] + "\n";
    t += "[IntervalDef1]\nName=Два\nType=0\nVal1=0,50\nVal2=51,255\n";
    t += "[IntervalDef2]\nName=Три\nType=0\nVal1=0,60\nVal1_Name=Норма\nVal2=61,120\n"
         "Val2_Name=Тревога\nVal2_Code=64, 150,00,000, 15,15, 0,0, 0\nVal3=121,255\n"
         "Val3_Name=Обрыв\nVal3_Code=64, 380,00,000, 0,0, 0,0, 0\n";
    t += "[IntervalDef3]\nName=Шесть\nType=0\nVal1=0,10\nVal2=11,20\nVal3=21,30\nVal4=31,40\n"
         "Val5=41,50\nVal6=51,60\n";
    t += "[IntervalDef4]\nName=Один\nType=1\nVal1=0,255\n";
    t += "[IntervalDef5]\nName=Четыре\nType=1\nVal1=0,60\nVal1_NameGuard=Норма\nVal2=61,89\n"
         "Val2_NameGuard=Тревога\nVal3=90,150\nVal4=151,255\n";
    t += "[Command]\nName1=Взять\nForm1=ARM\nName2=Снять\nForm2=DISARM\nName3=Реле\nForm3=REL\n";
    t += "[Control]\nName1=Вызов\nForm1=CALL\nName2=Ответ\nForm2=ANS\n";
    t += "[SmsString]\ns_1=Тревога\ns_2=Норма\n";
    return t;
}

// Writes the fixture into `dir` under `name`, stores its checksum and returns the catalogue.
inline Catalogue writeFixtureCatalogue(const ScratchDir& dir, int events = 3,
                                       const std::string& name = "VovOduv.ini") {
    std::string crlf;
    for (char c : toCp1251(fixtureCatalogueText(events))) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    Catalogue cat(dir.write(name, crlf));
    cat.refreshChecksum();
    return cat;
}

}  // namespace orl::test
