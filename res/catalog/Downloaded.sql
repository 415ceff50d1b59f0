-- Finished downloads; starts empty.
create table t_item (
  iname text,
  fid integer,
  idescribe text,
  author text,
  thumb integer,
  download text,
  duration text,
  path text,
  sname text,
  url text
);
-- The queue looks a video up by its address before taking it.
create index i_item_url on t_item(url);
