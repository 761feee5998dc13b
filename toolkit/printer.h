// The printer text device over QPrinter and QPainter.
#pragma once
