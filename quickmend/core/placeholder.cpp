// Placeholder until the first core source exists; removed then.
