# Precompiles the Qt headers the sources include most, twice in all: once for the folders
# without windows (Qt Core, Gui and Sql) and once for everything that links Qt Widgets. Every
# folder library, test and benchmark reuses one of the two instead of parsing Qt again; every
# target is compiled with the same flags (Qt makes all of them position independent), which a
# reused header needs. Off, each source parses its own includes: a build with it off checks
# that no source leans on the headers precompiled here. CMake adds -Winvalid-pch, so a target
# whose flags or macros differ from the header's says so instead of parsing Qt again.

# Off by default: GCC's header is so large that loading it costs what it saves. clang's is a
# tenth of the size and halves the build; scripts/test.sh turns it on for the clang build.
option(PARLOMAX_PRECOMPILED_HEADERS "Precompile the Qt headers once and reuse them in every target" OFF)

set(PMX_PCH_CORE_HEADERS
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMap>
  <QObject> <QPointer> <QRegularExpression> <QSaveFile> <QSet> <QSqlDatabase> <QSqlQuery>
  <QString> <QStringList> <QTimer> <QVariant> <QtEndian> <QtGlobal>)
set(PMX_PCH_WIDGET_HEADERS
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QDialogButtonBox> <QGroupBox>
  <QHBoxLayout> <QLabel> <QLineEdit> <QListWidget> <QMenu> <QPlainTextEdit> <QPushButton>
  <QToolBar> <QTreeWidget> <QVBoxLayout> <QWidget>)

# The targets of a folder and of every folder below it.
function(pmx_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    pmx_targets_below(${subdir} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Run once every target exists.
function(pmx_precompile_qt_headers)
  if(NOT PARLOMAX_PRECOMPILED_HEADERS)
    return()
  endif()
  set(host_source ${CMAKE_BINARY_DIR}/pmx_pch_host.cpp)
  file(CONFIGURE OUTPUT ${host_source} CONTENT "// The precompiled Qt headers are made here.\n")
  add_library(parlomax_pch_core OBJECT ${host_source})
  target_link_libraries(parlomax_pch_core PRIVATE Qt6::Core Qt6::Gui Qt6::Sql)
  target_precompile_headers(parlomax_pch_core PRIVATE ${PMX_PCH_CORE_HEADERS})
  add_library(parlomax_pch_widgets OBJECT ${host_source})
  target_link_libraries(parlomax_pch_widgets PRIVATE Qt6::Core Qt6::Gui Qt6::Sql Qt6::Widgets)
  target_precompile_headers(parlomax_pch_widgets PRIVATE ${PMX_PCH_CORE_HEADERS} ${PMX_PCH_WIDGET_HEADERS})
  foreach(host parlomax_pch_core parlomax_pch_widgets)
    set_target_properties(${host} PROPERTIES AUTOMOC OFF AUTORCC OFF)
    # Without its build time in the header, ccache can reuse what was compiled with it.
    target_compile_options(${host} PRIVATE "$<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>")
  endforeach()

  set(widget_libraries "")
  foreach(folder IN LISTS PMX_LAYER_FOLDERS)
    string(REPLACE "/" "_" key "${folder}")
    if(NOT TARGET parlomax_${key})
      continue()
    endif()
    get_target_property(type parlomax_${key} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    if(PMX_LAYER_WINDOWS_${key} STREQUAL "no")
      target_precompile_headers(parlomax_${key} REUSE_FROM parlomax_pch_core)
    else()
      target_precompile_headers(parlomax_${key} REUSE_FROM parlomax_pch_widgets)
      list(APPEND widget_libraries parlomax_${key})
    endif()
  endforeach()

  # Any other target (tests, their support, benchmarks) that links the test fixture: the
  # widgets' header when Qt Widgets is anywhere in what it links, else the core one.
  pmx_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$" OR target MATCHES "^parlomax_pch_")
      continue()
    endif()
    pmx_link_closure(linked PRIVATE QT ${target})
    if(NOT "parlomax_test_fixture" IN_LIST linked)
      continue()
    endif()
    if(linked MATCHES "Qt6?::(Widgets|PrintSupport)")
      target_precompile_headers(${target} REUSE_FROM parlomax_pch_widgets)
    else()
      target_precompile_headers(${target} REUSE_FROM parlomax_pch_core)
    endif()
  endforeach()
endfunction()
