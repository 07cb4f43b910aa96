// Messages as the command line prints them: one caption prefix at most, whatever path the
// message took (device link, programming, catalogue, firmware file, success confirmations).
#include <gtest/gtest.h>

#include <sstream>

#include "core/app/messages.h"

using namespace orl;

TEST(MessageLine, CarriesTheCaptionOnce) {
    struct Case {
        const char* caption;
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        // Texts of the device link that begin with their caption already.
        {"Ошибка", "Ошибка: получен неверный ответ", "Ошибка: получен неверный ответ"},
        {"Ошибка", "Ошибка: полученно меньше байт чем запрошено",
         "Ошибка: полученно меньше байт чем запрошено"},
        {"Ошибка", "Ошибка в конфигурирование COM - порта!",
         "Ошибка в конфигурирование COM - порта!"},
        {"Ошибка", "Ошибка инициализации модема", "Ошибка инициализации модема"},
        {"Ошибка", "Ошибка", "Ошибка"},
        // Texts that do not: the caption goes in front.
        {"Ошибка", "Отсутствие связи с устройством", "Ошибка: Отсутствие связи с устройством"},
        {"Ошибка", "TakeAccess: неверный пароль или ошибка доступа",
         "Ошибка: TakeAccess: неверный пароль или ошибка доступа"},
        {"Ошибка", "Проверка записи: по адресу 0x0010 записано 0x01, считано 0x00",
         "Ошибка: Проверка записи: по адресу 0x0010 записано 0x01, считано 0x00"},
        {"Неисправимая ошибка", "адрес при операции чтения отрицательный",
         "Неисправимая ошибка: адрес при операции чтения отрицательный"},
        {"Внимание", "Ошибка записи установочной информации",
         "Внимание: Ошибка записи установочной информации"},
        // A caption that is only the beginning of the text's first word is no prefix.
        {"Ошибка", "Ошибками полон файл", "Ошибка: Ошибками полон файл"},
        {"Load", "Loader busy", "Load: Loader busy"},
        {"Load", "Load2 failed", "Load: Load2 failed"},
        // Success confirmations have no caption; box line breaks become newlines.
        {"", "Устройство запрограммированно", "Устройство запрограммированно"},
        {"Ошибка Crc: 1234", "Конфигурационный файл нарушен\r\nпереустановите приложение",
         "Ошибка Crc: 1234: Конфигурационный файл нарушен\nпереустановите приложение"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageLine(c.caption, c.text), c.line) << c.caption << " | " << c.text;
        // A line passed on through a second host does not grow a second prefix.
        const std::string line = MessageLine(Message{MessageKind::Error, c.caption, c.text});
        EXPECT_EQ(MessageLine(c.caption, line), line);
    }
}
