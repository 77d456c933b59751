# The translation tree and one compiled unit per language, generated from assets/i18n/*.json
# (the one source of every text). Included from src/app/CMakeLists.txt after app_translations.
set(wendaro_i18n_dir ${WENDARO_APP_DIR}/../../assets/i18n)
set(wendaro_i18n_generator ${CMAKE_CURRENT_SOURCE_DIR}/translations/generate_translations.py)
set(wendaro_i18n_locales ${CMAKE_CURRENT_SOURCE_DIR}/core/settings/app_locale.h)
set(wendaro_i18n_out ${CMAKE_CURRENT_BINARY_DIR}/translations/generated)
file(GLOB wendaro_i18n_files CONFIGURE_DEPENDS ${wendaro_i18n_dir}/*.json)

set(wendaro_i18n_outputs
  ${wendaro_i18n_out}/text_ids.h
  ${wendaro_i18n_out}/translation_tree.h
  ${wendaro_i18n_out}/translation_catalog.cpp)
foreach(file IN LISTS wendaro_i18n_files)
  get_filename_component(tag ${file} NAME_WE)
  string(REPLACE "-" "_" tag ${tag})
  list(APPEND wendaro_i18n_outputs ${wendaro_i18n_out}/unit_${tag}.cpp)
endforeach()

add_custom_command(
  OUTPUT ${wendaro_i18n_outputs}
  COMMAND Python3::Interpreter ${wendaro_i18n_generator}
    --locales ${wendaro_i18n_locales} --output-dir ${wendaro_i18n_out} ${wendaro_i18n_files}
  DEPENDS ${wendaro_i18n_generator} ${wendaro_i18n_locales} ${wendaro_i18n_files}
  COMMENT "Generating the translation tree from assets/i18n"
  VERBATIM)
set_source_files_properties(${wendaro_i18n_outputs} PROPERTIES GENERATED ON SKIP_AUTOGEN ON)
target_sources(app_translations PRIVATE ${wendaro_i18n_outputs})
