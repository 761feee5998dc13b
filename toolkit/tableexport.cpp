// The export's question and answer.
#include "toolkit/tableexport.h"

#include "core/tablefile.h"
#include "core/apperror.h"
#include "toolkit/prompts.h"

void exportRows(QWidget* parent, Prompts& prompts, const QString& suggested, const CellStore& cells,
                const std::vector<int>& rows) {
    const std::optional<QString> path = prompts.saveFile(parent, QStringLiteral("Экспорт в таблицу"), suggested,
                                                         QStringLiteral("Таблица CSV (*.csv)"));
    if (!path)
        return;
    int written = 0;
    try {
        written = table::write(*path, cells, rows);
    } catch (const AppError& e) {
        prompts.message(parent, QStringLiteral("Таблица не записана: %1").arg(e.message()));
        return;
    }
    prompts.message(parent, QStringLiteral("Записано строк: %1").arg(written));
}
