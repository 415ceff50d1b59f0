-- The user's favorite videos; starts empty.
create table t_item (
  iname text,
  fid integer,
  idescribe text,
  author text,
  thumb integer,
  duration text,
  sid integer,
  url text,
  vurl text,
  sname text,
  turl text
);
-- Adding a favorite looks it up by its address first.
create index i_item_url on t_item(url);
